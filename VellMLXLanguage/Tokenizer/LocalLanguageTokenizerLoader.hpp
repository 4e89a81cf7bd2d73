#pragma once

// The tokenizer of an installed language model, read from the model's own folder and never
// downloaded, with the operations the language-model layer asks of a tokenizer.

#include "VellMLXLanguage/Model/LanguageModelError.hpp"
#include "VellMLXLanguage/Tokenizer/LanguageTokenizer.hpp"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace vell {

class ChatTemplate;

// The model ships no chat template, so no prompt can be built.
class MissingChatTemplateError : public LanguageModelError {
public:
    MissingChatTemplateError() : LanguageModelError("The model has no chat template.") {}
};

// Threading: immutable; any thread.
class S1TokenizerBridge {
public:
    S1TokenizerBridge(LanguageTokenizer upstream, std::shared_ptr<const ChatTemplate> chatTemplate);

    std::vector<std::int32_t> encode(std::string_view text, bool addSpecialTokens) const;
    std::string decode(const std::vector<std::int32_t>& ids, bool skipSpecialTokens) const;
    std::optional<std::int32_t> tokenToId(std::string_view token) const;
    std::optional<std::string> idToToken(std::int32_t id) const;
    std::optional<std::string> bosToken() const;
    std::optional<std::string> eosToken() const;
    std::optional<std::string> unknownToken() const;
    std::optional<std::int32_t> eosTokenId() const;

    // Renders `messages` (role/content objects) with the tools and the extra template variables
    // and encodes the text without adding special tokens (the template writes its own).
    // Throws MissingChatTemplateError or ChatTemplateError.
    std::vector<std::int32_t> applyChatTemplate(const nlohmann::json& messages,
                                                const std::vector<nlohmann::json>& tools,
                                                const nlohmann::json& additionalContext) const;

    const LanguageTokenizer& upstream() const { return upstream_; }

private:
    LanguageTokenizer upstream_;
    std::shared_ptr<const ChatTemplate> chatTemplate_;
};

struct LocalLanguageTokenizerLoader {
    // Throws TokenizerLoadError, or ChatTemplateError for a template outside the supported
    // syntax.
    S1TokenizerBridge load(const std::filesystem::path& folder) const;
};

} // namespace vell
