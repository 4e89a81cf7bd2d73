#include "VellCore/Dictation/AudioChunkPlanner.hpp"
#include "VellCore/Dictation/TranscriptChunkJoiner.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vell {
namespace {

using AudioChunkPlanner::Policy;
using Chunks = std::vector<AudioChunk>;

std::vector<float> loud(std::size_t count) {
    return std::vector<float>(count, 0.5f);
}

TEST(AudioChunkingTests, PolicyClampsAndConvertsSeconds) {
    const Policy clamped(0, 5, 9, 0);
    EXPECT_EQ(clamped, Policy(1, 0, 0, 1));
    const Policy high(10, 6, 10, 3);
    EXPECT_EQ(high.overlapSamples(), 5);
    EXPECT_EQ(high.searchWindowSamples(), 9);
    EXPECT_EQ(Policy(10, -1, -1, 3), Policy(10, 0, 0, 3));
    EXPECT_EQ(Policy::seconds(14, 0.2, 3, 16000), Policy(14 * 16000, 3200, 48000, 320));
}

TEST(AudioChunkingTests, PlansCoverTheAudio) {
    std::vector<float> quietAt14(20, 0.5f);
    quietAt14[14] = 0; // the last window of the search stretch [8, 16)
    quietAt14[15] = 0;
    const struct {
        const char* name;
        std::vector<float> samples;
        Policy policy;
        Chunks expected;
    } cases[] = {
        {"no samples", {}, Policy(4, 1, 0, 1), {}},
        {"fits in one chunk", loud(4), Policy(4, 1, 2, 1), {{0, 4, 0}}},
        {"one sample over, plain cut", loud(5), Policy(4, 1, 0, 1), {{0, 4, 0}, {3, 5, 1}}},
        {"silence cuts at lower plus half a window",
         std::vector<float>(30, 0.0f),
         Policy(10, 0, 4, 2),
         {{0, 7, 0}, {7, 14, 0}, {14, 21, 0}, {21, 30, 0}}},
        {"energy window longer than the stretch",
         loud(12),
         Policy(10, 0, 4, 100),
         {{0, 8, 0}, {8, 12, 0}}},
        {"quiet window chosen", quietAt14, Policy(16, 2, 8, 2), {{0, 15, 0}, {13, 20, 2}}},
        {"search of the whole chunk starts at start plus one",
         std::vector<float>(6, 0.0f),
         Policy(4, 0, 10, 1),
         {{0, 1, 0}, {1, 2, 0}, {2, 6, 0}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AudioChunkPlanner::plan(c.samples, c.policy), c.expected) << c.name;
    }
}

TEST(AudioChunkingTests, UnmeasurableEnergyNeverWins) {
    // The first search window is not a number; the second, though loud, is chosen.
    std::vector<float> samples = loud(12);
    samples[6] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(AudioChunkPlanner::plan(samples, Policy(10, 0, 4, 2)),
              (Chunks{{0, 9, 0}, {9, 12, 0}}));
    std::vector<float> allNaN(12, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(AudioChunkPlanner::plan(allNaN, Policy(10, 0, 4, 2)),
              (Chunks{{0, 10, 0}, {10, 12, 0}}));
}

TEST(AudioChunkingTests, CountFormCutsAtTheLimit) {
    EXPECT_EQ(AudioChunkPlanner::plan(std::int64_t{0}, Policy(4, 1, 2, 1)), Chunks{});
    EXPECT_EQ(AudioChunkPlanner::plan(std::int64_t{10}, Policy(4, 1, 3, 1)),
              (Chunks{{0, 4, 0}, {3, 7, 1}, {6, 10, 1}}));
    // A chunk shorter than the overlap still advances by one sample.
    const Chunks chunks = AudioChunkPlanner::plan(std::vector<float>(6, 0.0f), Policy(4, 2, 3, 1));
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.back().endSample, 6);
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        EXPECT_GT(chunks[i].startSample, chunks[i - 1].startSample);
        EXPECT_EQ(chunks[i].startSample + chunks[i].overlapSamples, chunks[i - 1].endSample);
    }
}

TEST(AudioChunkingTests, ConcatenateChoosesSeparatorByPunctuationAndScript) {
    const struct {
        std::vector<std::string_view> texts;
        std::string joined;
    } cases[] = {
        {{}, ""},
        {{"  ", "\n"}, ""},
        {{" Hello ", "world "}, "Hello world"},
        {{"Hello,", "world"}, "Hello, world"},
        {{"Hello", ", world"}, "Hello, world"},
        {{"(see", "below)"}, "(see below)"},
        {{"\u4F60\u597D", "\u4E16\u754C"}, "\u4F60\u597D\u4E16\u754C"},
        {{"\u4F60\u597D", "world"}, "\u4F60\u597D world"},
        {{"hello", "\u4E16\u754C"}, "hello\u4E16\u754C"},
        {{"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", "\u0E04\u0E23\u0E31\u0E1A"},
         "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A"},
        {{"end\u2026", "next"}, "end\u2026 next"},
        {{"a -", "b"}, "a -b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranscriptChunkJoiner::concatenate(c.texts), c.joined) << c.joined;
    }
}

TEST(AudioChunkingTests, RepeatedPrefixesAreRemoved) {
    const struct {
        const char* name;
        const char* text;
        const char* after;
        std::int64_t words;
        const char* expected;
    } cases[] = {
        {"single repeated word", "Yes", "yes.", 24, ""},
        {"single other word", "No", "yes.", 24, "No"},
        {"two words repeated", "the  cat sat   down", "I saw the cat", 24, "sat down"},
        {"longest overlap wins", "a a b", "x a a", 24, "b"},
        {"limit below the overlap", "b c d", "a b c", 1, "b c d"},
        {"punctuation word never matches", "- next words", "and then -", 24, "- next words"},
        {"no overlap keeps spacing", "new  words here", "old text", 24, "new  words here"},
        {"CJK repeat of two characters", "\u4E16\u754C\u548C\u5E73", "\u4F60\u597D\u4E16\u754C", 24,
         "\u548C\u5E73"},
        {"CJK repeat of one character", "\u754C\u548C", "\u4F60\u597D\u4E16\u754C", 24,
         "\u754C\u548C"},
        {"CJK first word with more words", "\u4E16\u754C\u548C\u5E73 ok  fine",
         "say \u4F60\u597D\u4E16\u754C", 0, "\u548C\u5E73 ok fine"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranscriptChunkJoiner::removingRepeatedPrefix(c.text, c.after, c.words, 48),
                  c.expected)
            << c.name;
    }
    EXPECT_EQ(TranscriptChunkJoiner::removingRepeatedPrefix("\u4E16\u754C\u548C",
                                                            "\u4F60\u4E16\u754C", 24, 1),
              "\u4E16\u754C\u548C");
}

TEST(AudioChunkingTests, JoinDropsOverlapBetweenChunks) {
    const struct {
        std::vector<std::string_view> texts;
        std::int64_t words;
        std::string joined;
    } cases[] = {
        {{"hello world.", "World. this is fine"}, 24, "hello world. this is fine"},
        {{"hello world", "hello world"}, 24, "hello world"},
        {{"\u4F60\u597D\u4E16\u754C", "\u4E16\u754C\u548C\u5E73"},
         24,
         "\u4F60\u597D\u4E16\u754C\u548C\u5E73"},
        {{"one two", " ", "two three"}, 24, "one two three"},
        {{"one two", "two three"}, 0, "one two two three"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranscriptChunkJoiner::join(c.texts, c.words), c.joined) << c.joined;
    }
}

} // namespace
} // namespace vell
