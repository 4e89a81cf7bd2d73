#pragma once

// A short phrase the user says (the trigger) that stands for a longer text (the expansion),
// with the rules a snippet is checked by before it is stored and the match key by which two
// triggers count as the same phrase. Pure data and rules; callable from any thread.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Text/Locale.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// Why a snippet cannot be stored. `what()` is the text shown to the user.
class SnippetError : public Error {
public:
    enum class Case {
        emptyTrigger,
        triggerTooLong,
        emptyExpansion,
        expansionTooLong,
        duplicateTrigger
    };

    // The expansion limit in `expansionTooLong` is formatted for `locale` (10,000 in US
    // English, 10.000 in German); every other text is the same in every locale.
    explicit SnippetError(Case errorCase, const text::Locale& locale = text::Locale::current());

    Case errorCase() const noexcept { return case_; }
    friend bool operator==(const SnippetError& a, const SnippetError& b) {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

struct Snippet {
    // Counted in characters (grapheme clusters).
    static constexpr std::int64_t triggerCharacterLimit = 80;
    static constexpr std::int64_t expansionCharacterLimit = 10000;

    // Identity, kept over edits.
    UUID id;
    // The phrase to say, as the user typed it (trimmed by validation).
    std::string trigger;
    // The text that replaces the phrase, exactly as written, line breaks included.
    std::string expansion;
    // Also decides which of two equal triggers the expander keeps.
    Date createdAt;
    Date updatedAt;

    // An absent `updatedAt` becomes `createdAt`; texts are stored as given.
    static Snippet make(UUID id, std::string trigger, std::string expansion, Date createdAt,
                        std::optional<Date> updatedAt = std::nullopt);

    // A copy with trigger and expansion trimmed at both ends, or SnippetError for the first
    // failing check: no letter or number in the trigger, a trigger over 80 characters, an empty
    // expansion, an expansion over 10000 characters. The snippet itself is unchanged.
    Snippet validated(const text::Locale& locale = text::Locale::current()) const;

    // The words of a phrase: maximal runs of characters that are not separators (White_Space,
    // ",", or characters made only of dash punctuation), as views into `phrase`.
    static std::vector<std::string_view> words(std::string_view phrase);
    // The words case-folded (accents and widths kept) and joined by one space; "" without words.
    static std::string matchKey(std::string_view phrase);
    std::string triggerKey() const { return matchKey(trigger); }

    // All five fields; texts by canonical equivalence, dates exactly.
    friend bool operator==(const Snippet& a, const Snippet& b);
};

// Keys are the field names ("id" as UUID text); all five written and required.
void encode(JSONEncoder& encoder, const Snippet& snippet);
void decode(const JSONDecoder& decoder, Snippet& snippet);

} // namespace vell

template <> struct std::hash<vell::Snippet> {
    std::size_t operator()(const vell::Snippet& snippet) const noexcept;
};
template <> struct std::hash<vell::SnippetError::Case> {
    std::size_t operator()(vell::SnippetError::Case errorCase) const noexcept {
        return std::hash<int>{}(static_cast<int>(errorCase));
    }
};
