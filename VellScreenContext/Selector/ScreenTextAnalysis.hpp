#pragma once

// The text rules the screen vocabulary selector is made of: normalising, the word and e-mail
// patterns, the shape score, the safety tests that keep web addresses and domain names out, and
// a rule-based name finder with per-language function words. Pure functions over UTF-8 text;
// the patterns are compiled once per process and shared read-only. Any thread.

#include "VellScreenContext/Selector/WordCommonness.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vell::screentext {

inline constexpr std::size_t longestWord = 56;

struct WordOccurrence {
    std::string word;
    bool opensSentence = false;

    friend bool operator==(const WordOccurrence&, const WordOccurrence&) = default;
};

struct LinguisticAnalysis {
    // Person, organisation and place names in text order; adjacent name words joined.
    std::vector<std::string> namedEntities;
    // Keys of the function words (determiners, particles, prepositions, pronouns,
    // conjunctions, interjections).
    std::set<std::string> functionWordKeys;
};

std::size_t characterCount(std::string_view text);
std::string normalize(std::string_view text);
std::string withoutSentencePeriod(std::string text);
std::vector<std::string> emails(std::string_view text);
// The text with every e-mail address replaced by one space.
std::string withoutEmails(std::string_view text);
std::vector<WordOccurrence> wordOccurrences(std::string_view text);
double technicalShapeScore(std::string_view text);
bool hasEnoughCharacters(std::string_view text, std::int64_t minimumCharacters,
                         bool compactTermsRequireDigit);
bool containsSensitivePattern(std::string_view text);
bool isLikelyDomain(std::string_view match);
bool containsLowercaseWord(std::string_view text);
bool containsNameLikeWord(std::string_view text);
LinguisticAnalysis linguisticAnalysis(std::string_view text,
                                      const std::optional<std::string>& languageCode,
                                      const WordCommonness* commonness);

} // namespace vell::screentext
