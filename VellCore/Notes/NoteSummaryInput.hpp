#pragma once

// The check every incoming summary text passes (from an agent application's save or from a
// note folder's summary.md) and the name under which a writing application is shown. Pure
// functions, callable from any thread.

#include "VellCore/Foundation/Error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

// Why a summary text was refused. Carries no words of its own: each caller reports its own.
class NoteSummaryInputError : public Error {
public:
    enum class Case { tooLong, empty };

    static NoteSummaryInputError tooLong(std::int64_t characters) {
        return {Case::tooLong, characters};
    }
    static NoteSummaryInputError empty() { return {Case::empty, 0}; }

    Case kind() const { return case_; }
    // The character count after normalising, for `tooLong`.
    std::int64_t characters() const { return characters_; }

    friend bool operator==(const NoteSummaryInputError& a, const NoteSummaryInputError& b) {
        return a.case_ == b.case_ && a.characters_ == b.characters_;
    }

private:
    NoteSummaryInputError(Case kind, std::int64_t characters);
    Case case_;
    std::int64_t characters_;
};

struct NoteSummaryInput {
    NoteSummaryInput() = delete;
    // Line breaks as "\n", control and format characters (other than tab and line feed)
    // removed, ends trimmed. Throws NoteSummaryInputError when nothing is left or the result
    // has more than NoteSummary::maximumCharacters characters.
    static std::string normalizedMarkdown(std::string_view text);
};

struct AIAppDisplayName {
    AIAppDisplayName() = delete;
    static constexpr std::size_t maximumCharacters = 40;
    static constexpr std::string_view fallback = "an AI app";
    // A usable title as given; else the client name, known names spelled as their makers do.
    static std::string name(const std::optional<std::string>& clientName,
                            const std::optional<std::string>& clientTitle);
};

// The summary.md file of a note folder, read back as summary Markdown.
struct NoteSummaryFile {
    NoteSummaryFile() = delete;
    static constexpr std::string_view name = "summary.md";
    // The file's text without the front matter and the attribution line that the application's
    // own rendering adds, checked as any summary text. Throws NoteSummaryInputError.
    static std::string markdown(std::string_view fileText);
};

} // namespace vell
