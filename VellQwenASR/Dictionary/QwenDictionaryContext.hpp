#pragma once

// The user's vocabulary as the Qwen models take it: through their prompt, not through decoding.
// The saved dictionary and the session's application and screen terms are cleaned,
// de-duplicated (case-insensitively, saved spellings first), interleaved so that a few session
// terms always get in, and written into one bounded text. Pure functions, any thread.

#include "VellQwenASR/Dictionary/PreparedQwenDictionaryContext.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

class VocabularyInputSnapshot;

namespace QwenDictionaryContext {

// The context opens with this text (70 bytes, ending in a space); terms follow, joined by "; ".
inline constexpr std::string_view prefix =
    "Possible spellings of names and terms in this verbatim transcription: ";
inline constexpr std::size_t maximumTerms = 50;
inline constexpr std::size_t maximumBytes = 512; // UTF-8, prefix included
inline constexpr std::size_t maximumLeadingSessionTerms = 10;

// Builds the context from the saved dictionary and the session's application and screen terms.
PreparedQwenDictionaryContext prepare(const VocabularyInputSnapshot& input);

// The context of an ordered list of spellings: each normalised, duplicates dropped, accepted
// while fewer than 50 are accepted and the whole text stays within 512 bytes.
PreparedQwenDictionaryContext prepare(const std::vector<std::string>& terms);

// One candidate list: saved and session spellings interleaved with at most 10 session terms
// among the first 50, then the remaining saved, the remaining session, then the unusable ones.
std::vector<std::string> shared(const std::vector<std::string>& saved,
                                const std::vector<std::string>& session);

// The cleaned spelling (NFKC, white-space runs to one space, ends trimmed), or nothing when it
// is empty, holds "<|" or "|>" (which would read as the model's control tokens), or holds a
// control or format character.
std::optional<std::string> normalized(std::string_view spelling);

} // namespace QwenDictionaryContext
} // namespace vell
