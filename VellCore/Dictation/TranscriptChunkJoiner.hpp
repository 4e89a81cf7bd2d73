#pragma once

// Puts the texts of recognised chunks back together: drops the words two neighbouring chunks
// both recognised from their overlap, and puts a space between chunks only where the script
// uses spaces (none before punctuation, none before Han, Kana, Hangul or Thai). Pure; callable
// from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vell::TranscriptChunkJoiner {

// Each text trimmed of white space and newlines; empty ones skipped; joined with the script's
// separator.
std::string concatenate(const std::vector<std::string_view>& texts);

// As `concatenate`, but each later text first loses the part that repeats the end of the text
// so far (at most `maximumOverlapWords` words, or 48 characters for scripts without spaces).
std::string join(const std::vector<std::string_view>& texts, std::int64_t maximumOverlapWords);

// `text` without its beginning where that repeats the end of `after`: a run of up to
// `maximumOverlapWords` words compared case- and punctuation-insensitively, or for scripts
// without spaces a run of 2 to `maximumOverlapCharacters` characters. When something is removed
// the kept words are joined by single spaces; otherwise `text` is returned as given.
std::string removingRepeatedPrefix(std::string_view text, std::string_view after,
                                   std::int64_t maximumOverlapWords,
                                   std::int64_t maximumOverlapCharacters);

// The text of `join` built one chunk at a time, for callers that clean each chunk against the
// text so far before appending it. It remembers what the seams need to know of that text, so
// every step costs what its overlap costs, however long the transcript grows. Not thread-safe;
// one owner appends.
class Accumulator {
public:
    explicit Accumulator(std::int64_t maximumOverlapWords);

    // `text` without its beginning where that repeats the end of the text so far, as
    // `removingRepeatedPrefix(text, this->text(), maximumOverlapWords, maximumOverlapCharacters)`.
    std::string removingRepeatedPrefix(std::string_view text,
                                       std::int64_t maximumOverlapCharacters) const;
    // Appends the next chunk's text exactly as `join` appends each later text.
    void append(std::string_view text);
    const std::string& text() const { return text_; }

private:
    void learn(std::string_view piece);

    std::int64_t maximumOverlapWords_;
    std::string text_;
    bool whiteSpaceSeen_ = false; // some white space scalar is in the text
    bool severalWords_ = false;   // the text certainly has two words or more
    bool unspacedScript_ = false; // the text contains an unspaced script
};

} // namespace vell::TranscriptChunkJoiner
