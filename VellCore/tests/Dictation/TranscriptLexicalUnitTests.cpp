#include "VellCore/Dictation/TranscriptLexicalUnit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vell {
namespace {

using Units = std::vector<std::pair<std::string, std::string>>; // surface, spoken

Units split(const std::string& text, std::optional<std::string> language) {
    Units out;
    std::string rebuilt;
    for (const auto& unit : TranscriptLexicalUnit::split(text, language)) {
        out.emplace_back(unit.surface, unit.spoken);
        rebuilt += unit.surface;
    }
    if (!out.empty()) {
        EXPECT_EQ(rebuilt, text) << "surfaces must rebuild the text";
    }
    return out;
}

TEST(TranscriptLexicalUnitTests, CutsByTheLanguagesWritingAndRebuildsTheText) {
    const struct {
        const char* name;
        const char* text;
        std::optional<std::string> language;
        Units units;
    } cases[] = {
        {"empty", "", "english", {}},
        {"punctuation and spaces only", " ... , !", std::nullopt, {}},
        {"words with their trailing text",
         "Hello, world!",
         "en",
         {{"Hello, ", "Hello"}, {"world!", "world"}}},
        {"leading spaces belong to the first unit",
         "  hi there",
         std::nullopt,
         {{"  hi ", "hi"}, {"there", "there"}}},
        {"apostrophes", "don't it\u2019s", "English", {{"don't ", "don't"}, {"it\u2019s", "its"}}},
        {"punctuation run between words", "a -- b", std::nullopt, {{"a -- ", "a"}, {"b", "b"}}},
        {"Chinese ideographs alone, Latin whole",
         "\u4F60\u597DAI",
         "zh",
         {{"\u4F60", "\u4F60"}, {"\u597D", "\u597D"}, {"AI", "AI"}}},
        {"Chinese punctuation closes a run",
         "GPT\uFF0C\u5F88\u597D 2024\u5E74",
         "Chinese",
         {{"GPT\uFF0C", "GPT"},
          {"\u5F88", "\u5F88"},
          {"\u597D ", "\u597D"},
          {"2024", "2024"},
          {"\u5E74", "\u5E74"}}},
        {"Cantonese follows Chinese",
         "\u4F60\u597D",
         "YUE",
         {{"\u4F60", "\u4F60"}, {"\u597D", "\u597D"}}},
        {"a region code is not Japanese",
         "\u79C1\u306F\u5B66\u751F\u3067\u3059",
         "ja-JP",
         {{"\u79C1\u306F\u5B66\u751F\u3067\u3059", "\u79C1\u306F\u5B66\u751F\u3067\u3059"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split(c.text, c.language), c.units) << c.name;
    }
}

TEST(TranscriptLexicalUnitTests, JapaneseIsCutIntoDictionaryWords) {
    // "I am a student." — the dictionary splits the run without spaces into several words, and
    // the full stop stays in the last unit's surface.
    const std::string text = "\u79C1\u306F\u5B66\u751F\u3067\u3059\u3002";
    const Units units = split(text, "Japanese");
    ASSERT_GE(units.size(), 3u);
    EXPECT_EQ(units.front().second, "\u79C1");
    EXPECT_EQ(units.back().first.substr(units.back().first.size() - 3), "\u3002");
    for (const auto& [surface, spoken] : units) {
        EXPECT_FALSE(spoken.empty()) << surface;
        EXPECT_EQ(spoken.find("\u3002"), std::string::npos);
    }
    EXPECT_EQ(split("\u3002\u3001", "ja"), Units{});
}

} // namespace
} // namespace vell
