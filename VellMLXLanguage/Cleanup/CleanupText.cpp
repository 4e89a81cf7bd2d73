#include "VellMLXLanguage/Cleanup/CleanupText.hpp"

#include "VellCore/Dictation/DictationCleanupError.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <cmath>

namespace vell::cleanup_text {

namespace {

constexpr std::size_t wordsPerChunk = 500;
constexpr std::size_t sentenceCloseFrom = 360;
constexpr std::int64_t maximumPromptTokens = 1000;

[[noreturn]] void reject(DictationCleanupFailureReason reason) {
    throw DictationCleanupError::rejectedOutput(reason);
}

// The stretch of `text` from the first of `words` to the last (views into `text`).
std::string span(std::string_view text, const std::string_view* first,
                 const std::string_view* last) {
    const auto begin = static_cast<std::size_t>(first->data() - text.data());
    const auto end = static_cast<std::size_t>(last->data() + last->size() - text.data());
    return std::string(text.substr(begin, end - begin));
}

bool endsSentence(std::string_view word) {
    return word.ends_with('.') || word.ends_with('!') || word.ends_with('?');
}

} // namespace

const std::string systemPrompt =
    "You are a text normalizer for speech-to-text transcripts. The input begins with a control "
    "line specifying the styling, structure, and context settings; clean the transcript to match "
    "those settings and output only the cleaned text.";

std::string userPrompt(std::string_view text, const DictationCleanupRequest& request) {
    if (!request.controls) {
        return std::string(text);
    }
    const auto& c = *request.controls;
    return "[Styling: " + std::string(rawValue(c.styling)) +
           "] [Structure: " + std::string(rawValue(c.structure)) +
           "] [Context: " + std::string(rawValue(c.context)) + "]\n" + std::string(text);
}

std::vector<std::string> chunks(std::string_view text) {
    const auto words = text::splitWords(text);
    if (words.size() <= wordsPerChunk) {
        return {std::string(text)};
    }
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::size_t count = i - start + 1;
        if (count >= wordsPerChunk || (count >= sentenceCloseFrom && endsSentence(words[i]))) {
            result.push_back(span(text, &words[start], &words[i]));
            start = i + 1;
        }
    }
    if (start < words.size()) {
        result.push_back(span(text, &words[start], &words.back()));
    }
    return result;
}

std::vector<std::pair<std::string, std::int64_t>>
tokenSafeChunks(const std::string& chunk,
                const std::function<std::int64_t(const std::string&)>& promptTokens) {
    const std::int64_t count = promptTokens(chunk);
    if (count <= maximumPromptTokens) {
        return {{chunk, count}};
    }
    const auto words = text::splitWords(chunk);
    if (words.size() < 2) {
        reject(DictationCleanupFailureReason::oversizedInputToken);
    }
    const std::size_t half = words.size() / 2;
    auto result = tokenSafeChunks(span(chunk, &words[0], &words[half - 1]), promptTokens);
    auto second = tokenSafeChunks(span(chunk, &words[half], &words.back()), promptTokens);
    result.insert(result.end(), second.begin(), second.end());
    return result;
}

std::int32_t maximumNewTokens(std::int64_t promptTokens) {
    const auto scaled =
        static_cast<std::int64_t>(std::ceil(1.4 * static_cast<double>(promptTokens)));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, 64, 1536));
}

std::vector<std::string> lexicalWords(std::string_view input) {
    const std::string lowered = text::lowercased(input);
    std::vector<std::string> words;
    std::string current;
    for (std::size_t i = 0; i < lowered.size();) {
        const auto scalar = text::decodeScalar(lowered, i);
        if (text::isAlphabetic(scalar.scalar) || text::isNumeric(scalar.scalar)) {
            current.append(lowered, i, scalar.length);
        } else if (!current.empty()) {
            words.push_back(std::move(current));
            current.clear();
        }
        i += scalar.length;
    }
    if (!current.empty()) {
        words.push_back(std::move(current));
    }
    return words;
}

std::map<std::string, int> fiveWordPhraseCounts(const std::vector<std::string>& words) {
    std::map<std::string, int> counts;
    for (std::size_t i = 0; i + 5 <= words.size(); ++i) {
        std::string phrase = words[i];
        for (std::size_t j = 1; j < 5; ++j) {
            phrase += " " + words[i + j];
        }
        ++counts[phrase];
    }
    return counts;
}

void validate(std::string_view output, std::string_view input) {
    const std::string_view trimmed = text::trimmingWhitespacesAndNewlines(output);
    if (trimmed.empty()) {
        reject(DictationCleanupFailureReason::emptyOutput);
    }
    if (trimmed.starts_with("[Styling:")) {
        reject(DictationCleanupFailureReason::controlEcho);
    }
    const auto in = lexicalWords(input);
    const auto out = lexicalWords(trimmed);
    if (in.size() >= 8) {
        const double ratio = double(out.size()) / double(in.size());
        if (ratio < 0.4 || ratio > 1.75) {
            reject(DictationCleanupFailureReason::excessiveChange);
        }
    }
    if (out.size() < 15) {
        return;
    }
    const auto inputPhrases = fiveWordPhraseCounts(in);
    for (const auto& [phrase, f] : fiveWordPhraseCounts(out)) {
        if (f < 3) {
            continue;
        }
        const auto found = inputPhrases.find(phrase);
        const int l = found == inputPhrases.end() ? 0 : found->second;
        if (l < 2 || (f - l >= 3 && 2 * f >= 3 * l)) {
            reject(DictationCleanupFailureReason::repeatedText);
        }
    }
}

} // namespace vell::cleanup_text
