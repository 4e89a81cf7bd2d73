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

} // namespace vell::TranscriptChunkJoiner
