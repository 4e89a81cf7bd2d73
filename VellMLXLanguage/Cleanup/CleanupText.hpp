#pragma once

// The text side of dictation clean-up: the prompt, cutting long transcripts into chunks, the
// output budget and the checks that reject an unusable output. Pure functions; any thread.

#include "VellCore/Dictation/DictationCleanupRequest.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vell::cleanup_text {

extern const std::string systemPrompt;

// The control line, a line feed and the text; the text alone without controls.
std::string userPrompt(std::string_view text, const DictationCleanupRequest& request);

// Up to 500 words: the text itself. Longer: runs of words closed at 500 words, or at 360 or
// more after a word ending in ".", "!" or "?". Each chunk is the stretch of the transcript from
// its first word to its last, so line breaks and spacing inside it are kept.
std::vector<std::string> chunks(std::string_view text);

// A chunk whose prompt (counted by `promptTokens`) exceeds 1000 tokens is halved by words,
// recursively, keeping order. Throws rejectedOutput(oversizedInputToken) for one word over the
// limit. Each result carries its prompt-token count.
std::vector<std::pair<std::string, std::int64_t>>
tokenSafeChunks(const std::string& chunk,
                const std::function<std::int64_t(const std::string&)>& promptTokens);

// ⌈1.4 × prompt tokens⌉, at least 64, at most 1536.
std::int32_t maximumNewTokens(std::int64_t promptTokens);

// The text lowercased and split at everything that is neither a letter nor a number.
std::vector<std::string> lexicalWords(std::string_view text);
std::map<std::string, int> fiveWordPhraseCounts(const std::vector<std::string>& words);

// Throws DictationCleanupError::rejectedOutput with emptyOutput, controlEcho,
// excessiveChange or repeatedText.
void validate(std::string_view output, std::string_view input);

} // namespace vell::cleanup_text
