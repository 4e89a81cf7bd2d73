#include "VellCore/Dictation/DictationCleanupError.hpp"
#include "VellMLXLanguage/Cleanup/CleanupText.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace vell {
namespace {

using Reason = DictationCleanupFailureReason;
namespace ct = cleanup_text;

// "w1 w2 ... wn", with `sentenceEnd` words ending in ".", separated by `separator`.
std::string words(int n, std::optional<int> sentenceEnd = std::nullopt,
                  const std::string& separator = " ", int from = 1) {
    std::string text;
    for (int i = from; i < from + n; ++i) {
        text +=
            (i > from ? separator : "") + "w" + std::to_string(i) + (sentenceEnd == i ? "." : "");
    }
    return text;
}

std::optional<Reason> rejection(const std::string& output, const std::string& input) {
    try {
        ct::validate(output, input);
        return std::nullopt;
    } catch (const DictationCleanupError& error) {
        return error.failureReason();
    }
}

TEST(CleanupText, Prompts) {
    const struct {
        DictationStyle style;
        const char* line;
    } cases[] = {
        {DictationStyle::casual, "[Styling: casual] [Structure: prose] [Context: general]"},
        {DictationStyle::semiCasual,
         "[Styling: semi-casual] [Structure: prose] [Context: general]"},
        {DictationStyle::formal, "[Styling: formal] [Structure: prose] [Context: general]"},
        {DictationStyle::lists, "[Styling: semi-formal] [Structure: lists] [Context: general]"},
        {DictationStyle::email, "[Styling: semi-formal] [Structure: lists] [Context: email]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ct::userPrompt(" hi\n", DictationCleanupRequest::of("x", c.style)),
                  std::string(c.line) + "\n hi\n");
    }
    EXPECT_EQ(ct::userPrompt("hi", DictationCleanupRequest{"hi", DictationStyle::none, {}}), "hi");
    EXPECT_EQ(ct::systemPrompt.size(), 230u);
}

TEST(CleanupText, ChunksKeepLineBreaks) {
    const std::string exact = words(250, std::nullopt, "\n\n") + "  " + words(250, {}, " ", 251);
    EXPECT_EQ(ct::chunks(exact), std::vector<std::string>{exact});
    EXPECT_EQ(ct::chunks(""), std::vector<std::string>{""});

    // 620 words, one sentence end at word 380, paragraphs every 10 words.
    std::string long_;
    for (int i = 1; i <= 620; ++i) {
        long_ += "w" + std::to_string(i) + (i == 380 ? "." : "") + (i % 10 == 0 ? "\n" : " ");
    }
    const auto cut = ct::chunks(long_);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_TRUE(cut[0].ends_with("w380.")) << cut[0].substr(cut[0].size() - 20);
    EXPECT_TRUE(cut[1].starts_with("w381 "));
    EXPECT_NE(cut[0].find("w10\nw11"), std::string::npos); // line breaks survive
    EXPECT_TRUE(cut[1].ends_with("w620"));

    const auto plain = ct::chunks(words(620));
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0], words(500));
    EXPECT_EQ(plain[1], words(120, {}, " ", 501));
}

TEST(CleanupText, TokenSafeChunksHalveByWords) {
    // One token per byte: easy to reason about.
    const auto bytes = [](const std::string& s) { return static_cast<std::int64_t>(s.size()); };
    const std::string text = std::string(600, 'a') + " " + std::string(600, 'b');
    const auto halves = ct::tokenSafeChunks(text, bytes);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[0].first, std::string(600, 'a'));
    EXPECT_EQ(halves[1].second, 600);
    EXPECT_EQ(ct::tokenSafeChunks("short", bytes).front().second, 5);
    try {
        ct::tokenSafeChunks(std::string(1001, 'x'), bytes);
        ADD_FAILURE();
    } catch (const DictationCleanupError& error) {
        EXPECT_EQ(error.failureReason(), Reason::oversizedInputToken);
    }
    EXPECT_EQ(ct::maximumNewTokens(10), 64);
    EXPECT_EQ(ct::maximumNewTokens(100), 140);
    EXPECT_EQ(ct::maximumNewTokens(1200), 1536);
}

TEST(CleanupText, OutputChecks) {
    const std::string phrase = "alpha beta gamma delta epsilon ";
    const auto repeated = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            s += phrase + "x" + std::to_string(i) + " ";
        }
        return s;
    };
    const struct {
        const char* name;
        std::string output, input;
        std::optional<Reason> expected;
    } cases[] = {
        {"empty", " \n", "hello", Reason::emptyOutput},
        {"control echo", " [Styling: casual] fine", "fine", Reason::controlEcho},
        {"seven words may shrink", "one", words(7), std::nullopt},
        {"ratio 1.8", words(36), words(20), Reason::excessiveChange},
        {"ratio 1.75", words(35), words(20), std::nullopt},
        {"ratio below 0.4", words(7), words(20), Reason::excessiveChange},
        {"14 words never checked for repeats", repeated(2) + "a b", repeated(2) + "a b",
         std::nullopt},
        {"l = 1, f = 3", repeated(3), repeated(1) + words(12), Reason::repeatedText},
        {"l = 2, f = 5", repeated(5), repeated(2) + words(18), Reason::repeatedText},
        {"l = 5, f = 7", repeated(7), repeated(5) + words(12), std::nullopt},
        {"l = 7, f = 10", repeated(10), repeated(7) + words(18), std::nullopt},
        {"f = 2 never rejects", repeated(2) + words(10), words(22), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rejection(c.output, c.input), c.expected) << c.name;
    }
    EXPECT_EQ(ct::lexicalWords("Don't STOP—now 42x"),
              (std::vector<std::string>{"don", "t", "stop", "now", "42x"}));
}

} // namespace
} // namespace vell
