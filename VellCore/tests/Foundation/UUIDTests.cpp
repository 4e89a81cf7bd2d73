#include "VellCore/Foundation/UUID.hpp"

#include <gtest/gtest.h>
#include <unordered_set>

namespace vell {
namespace {

TEST(UUID, ParsesTheHyphenatedFormInEitherCase) {
    const auto upper = UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const auto lower = UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    const auto mixed = UUID::parse("e621E1F8-c36C-495a-93Fc-0C247a3E6e5F");
    ASSERT_TRUE(upper && lower && mixed);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(*upper, *mixed);
    EXPECT_EQ(upper->bytes()[0], 0xE6);
    EXPECT_EQ(upper->bytes()[15], 0x5F);
    EXPECT_EQ(lower->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(upper->description(), "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
}

TEST(UUID, RejectsEveryOtherForm) {
    for (const char* text : {
             "",
             "E621E1F8C36C495A93FC0C247A3E6E5F",       // no hyphens
             "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", // braces
             " E621E1F8-C36C-495A-93FC-0C247A3E6E5F",  // leading space
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5F ",  // trailing space
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5",    // short
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF",  // long
             "E621E1F8-C36C-495A-93FC+0C247A3E6E5F",   // wrong separator
             "E621E1F-8C36C-495A-93FC-0C247A3E6E5F",   // hyphen misplaced
             "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",   // not hexadecimal
         }) {
        EXPECT_FALSE(UUID::parse(text)) << text;
    }
}

TEST(UUID, RandomIsVersion4AndDistinct) {
    std::unordered_set<UUID> seen;
    for (int i = 0; i < 100; ++i) {
        const UUID uuid = UUID::random();
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
        EXPECT_EQ(uuid.bytes()[8] & 0xC0, 0x80);
        EXPECT_EQ(UUID::parse(uuid.uuidString()), uuid);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(UUID, DefaultIsZeroAndOrderingFollowsBytes) {
    EXPECT_EQ(UUID().uuidString(), "00000000-0000-0000-0000-000000000000");
    const auto a = *UUID::parse("00000000-0000-0000-0000-0000000000FF");
    const auto b = *UUID::parse("00000000-0000-0000-0000-000000000100");
    EXPECT_LT(a, b);
    EXPECT_LT(UUID(), a);
    EXPECT_NE(a, b);
}

} // namespace
} // namespace vell
