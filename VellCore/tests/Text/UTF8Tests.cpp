#include "VellCore/Text/UTF8.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace vell::text {
namespace {

std::vector<char32_t> scalarsOf(std::string_view text) {
    std::vector<char32_t> result;
    for (char32_t c : ScalarView(text)) {
        result.push_back(c);
    }
    return result;
}

TEST(UTF8, IllFormedSequencesReadAsOneReplacementPerMaximalSubpart) {
    constexpr char32_t R = replacementCharacter;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<char32_t> scalars;
    };
    const std::vector<Case> cases = {
        {"ascii", "ab", {'a', 'b'}},
        {"two three four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0xE9, 0x20AC, 0x1F600}},
        {"stray continuation",
         "a\x80"
         "b",
         {'a', R, 'b'}},
        {"invalid lead", "\xFF\xFE", {R, R}},
        {"truncated three-byte at end", "a\xE2\x82", {'a', R}},
        {"truncated four-byte before ascii",
         "\xF0\x9F\x98"
         "z",
         {R, 'z'}},
        {"overlong two-byte", "\xC0\xAF", {R, R}},
        {"overlong three-byte", "\xE0\x80\xAF", {R, R, R}},
        {"encoded surrogate", "\xED\xA0\x80", {R, R, R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"highest scalar", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"embedded NUL", std::string("a\0b", 3), {'a', 0, 'b'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scalarsOf(c.bytes), c.scalars);
        const bool wellFormed = std::find(c.scalars.begin(), c.scalars.end(), R) == c.scalars.end();
        EXPECT_EQ(isValidUTF8(c.bytes), wellFormed);

        const std::string repaired = repairUTF8(c.bytes);
        EXPECT_TRUE(isValidUTF8(repaired));
        EXPECT_EQ(scalarsOf(repaired), c.scalars);
        EXPECT_EQ(utf16Length(c.bytes), toUTF16(c.bytes).size());
    }
}

TEST(UTF8, AppendEncodesScalarsAndReplacesNonScalars) {
    std::string out;
    for (char32_t c :
         {U'A', U'\u00E9', U'\u20AC', U'\U0001F600', char32_t(0xD800), char32_t(0x110000)}) {
        appendUTF8(out, c);
    }
    EXPECT_EQ(out, "A\u00E9\u20AC\U0001F600\uFFFD\uFFFD");
}

TEST(UTF8, UTF16RoundTripAndLoneSurrogates) {
    const std::string text = "a\u00E9\U0001F1EB\U0001F1F7\u20AC";
    EXPECT_EQ(toUTF16(text), u"a\u00E9\U0001F1EB\U0001F1F7\u20AC");
    EXPECT_EQ(fromUTF16(toUTF16(text)), text);
    EXPECT_EQ(fromUTF16(std::u16string{u'x', char16_t(0xD83D), u'y', char16_t(0xDE00)}),
              "x\uFFFDy\uFFFD");
}

TEST(UTF8, OffsetsConvertBothWaysAroundAstralAndIllFormedText) {
    // a | U+1F600 (4 bytes, 2 units) | é (2 bytes) | ill-formed byte | b
    const std::string text = "a\U0001F600\u00E9\xFF"
                             "b";
    struct Case {
        std::size_t utf8;
        std::size_t utf16;
    };
    const std::vector<Case> boundaries = {{0, 0}, {1, 1}, {5, 3}, {7, 4}, {8, 5}, {9, 6}};
    for (const Case& c : boundaries) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf16Offset(text, c.utf8), c.utf16);
        EXPECT_EQ(utf8Offset(text, c.utf16), c.utf8);
    }
    EXPECT_EQ(utf16Length(text), 6u);

    for (std::size_t insideScalar : {2u, 3u, 4u, 6u, 10u}) {
        EXPECT_EQ(utf16Offset(text, insideScalar), std::nullopt) << insideScalar;
    }
    EXPECT_EQ(utf8Offset(text, 2), std::nullopt); // between the halves of the surrogate pair
    EXPECT_EQ(utf8Offset(text, 7), std::nullopt);

    // A long ASCII run before the astral character exercises the word-at-a-time prefix scan.
    const std::string longer = std::string(37, 'x') + "\U0001F600" + "y";
    EXPECT_EQ(utf16Offset(longer, 41), 39u);
    EXPECT_EQ(utf8Offset(longer, 39), 41u);
    EXPECT_EQ(utf8Offset(longer, 38), std::nullopt);
}

} // namespace
} // namespace vell::text
