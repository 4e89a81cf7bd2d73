#pragma once

// The chat templates that language-model folders ship: the Jinja subset they use, rendered on
// nlohmann::json values. Blocks for, if/elif/else, set (also into a namespace), macro, break and
// continue; the loop variables; expressions with filters, tests, attribute, index and slice
// access, string and mapping methods; raise_exception. Blocks trim their newline and strip the
// indentation before them, as chat templates are rendered by convention. Anything outside the
// subset is a ChatTemplateError when the template is read, not a silent difference.
//
// Threading: a parsed template is immutable; any number of threads may render it.

#include "VellCore/Foundation/Error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

namespace vell {

class ChatTemplateError : public Error {
public:
    explicit ChatTemplateError(std::string message) : Error(std::move(message)) {}
};

class ChatTemplate {
public:
    // Throws ChatTemplateError naming the unsupported syntax and its line.
    explicit ChatTemplate(const std::string& source);
    ~ChatTemplate();
    ChatTemplate(ChatTemplate&&) noexcept;
    ChatTemplate& operator=(ChatTemplate&&) noexcept;

    // `context`: an object whose members are the template's variables. Throws
    // ChatTemplateError (including the template's own raise_exception).
    std::string render(const nlohmann::json& context) const;

    struct Program;

private:
    std::shared_ptr<const Program> program_;
};

} // namespace vell
