#pragma once

// The user's snippets compiled into one tree of their triggers, which finds triggers inside a
// text (each occurrence is replaced by its expansion) and tells whether a whole utterance is a
// trigger, in time linear in the text whatever the number of snippets. Matching finds what the
// alternation of every trigger's pattern (`alternative`) would: it ignores letter case, lets a
// trigger's words be separated by any run of white space, dashes and commas, and matches whole
// words only, except at the edge of a trigger in a script written without spaces.
//
// Built once per snippet list (never per utterance) and never changed afterwards; the tree is
// only read, so one expander may be used from several threads at once.

#include "VellCore/Dictation/Snippet.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

struct SnippetExpansion {
    // The text after replacement; the input itself when nothing was replaced.
    std::string text;
    // How many trigger occurrences were replaced.
    std::int64_t count = 0;

    friend bool operator==(const SnippetExpansion&, const SnippetExpansion&) = default;
};

class SnippetExpander {
public:
    // An expander without snippets.
    SnippetExpander();
    // Keeps, per match key, the oldest snippet (by `createdAt`, ties in the given order), and
    // ignores snippets whose trigger has no words. Never fails.
    explicit SnippetExpander(const std::vector<Snippet>& snippets);

    // The usable snippets in matching priority: more words first, then the longer key, then
    // keys in code-point order. Where several triggers match from one position, the first wins.
    const std::vector<Snippet>& ordered() const { return ordered_; }
    bool isEmpty() const { return ordered_.empty(); }
    // Whether there is anything to match (false without snippets).
    bool hasExpression() const;
    bool hasWholeExpression() const;

    // The snippet whose trigger is the whole text, once white space, newlines and punctuation
    // are trimmed from both ends ("Sign off." matches "sign off"; "sign off now" does not).
    std::optional<Snippet> wholeMatch(std::string_view text) const;

    // Every trigger occurrence replaced by its snippet's expansion exactly as stored, scanning
    // left to right; matches never overlap and the one that starts first wins.
    SnippetExpansion expand(std::string_view text) const;

    // The regular expression (case-insensitive) of one trigger: its words escaped and joined by
    // runs of white space, dash punctuation and commas inside one capture group, between guards
    // against an adjoining letter, number or mark (a guard is left out next to a single character
    // of a script written without spaces).
    static std::string alternative(std::string_view trigger);

private:
    struct Compiled;

    std::vector<Snippet> ordered_;
    std::shared_ptr<const Compiled> compiled_;
};

} // namespace vell
