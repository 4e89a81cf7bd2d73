#include "VellCore/Foundation/RecordValues.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

const std::string composed = "caf\xC3\xA9";    // é as one scalar
const std::string decomposed = "cafe\xCC\x81"; // e + combining acute

TEST(RecordValues, TextsCompareAndHashByCanonicalEquivalenceAtEveryDepth) {
    EXPECT_TRUE(equalValues(composed, decomposed));
    EXPECT_EQ(hashValues(composed), hashValues(decomposed));

    using Nested = std::optional<std::vector<std::optional<std::string>>>;
    const Nested a = std::vector<std::optional<std::string>>{composed, std::nullopt};
    const Nested b = std::vector<std::optional<std::string>>{decomposed, std::nullopt};
    EXPECT_TRUE(equalValues(a, b));
    EXPECT_EQ(hashValues(a), hashValues(b));

    const std::map<std::string, std::string> m1{{"k", composed}};
    const std::map<std::string, std::string> m2{{"k", decomposed}};
    EXPECT_TRUE(equalValues(m1, m2));
    EXPECT_EQ(hashValues(m1), hashValues(m2));
}

TEST(RecordValues, AbsenceLengthAndSignOfZeroAreHandledAsTheRulesSay) {
    EXPECT_FALSE(equalValues(std::optional<std::string>(), std::optional<std::string>("")));
    EXPECT_NE(hashValues(std::optional<std::string>()), hashValues(std::optional<std::string>("")));
    EXPECT_FALSE(equalValues(std::vector<int>{1}, std::vector<int>{1, 1}));
    EXPECT_TRUE(equalValues(0.0, -0.0));
    EXPECT_EQ(hashValues(0.0), hashValues(-0.0));
    // Field order counts: the same values in another order are another record.
    EXPECT_NE(hashValues(std::string("a"), std::string("b")),
              hashValues(std::string("b"), std::string("a")));
}

} // namespace
} // namespace vell
