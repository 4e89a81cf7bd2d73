#include "VellCore/Text/Normalization.hpp"

#include <gtest/gtest.h>
#include <set>
#include <unordered_set>
#include <vector>

namespace vell::text {
namespace {

struct Spelling {
    const char* name;
    std::string composed;   // NFC
    std::string decomposed; // NFD
};

const std::vector<Spelling>& spellings() {
    static const std::vector<Spelling> table = {
        {"e acute", "caf\u00E9", "cafe\u0301"},
        {"hangul syllable", "\uD55C\uAE00", "\u1112\u1161\u11AB\u1100\u1173\u11AF"},
        {"two marks", "\u1EC7", "e\u0323\u0302"},
        {"a with ring", "\u00C5", "A\u030A"},
        {"ascii", "plain", "plain"},
    };
    return table;
}

TEST(Normalization, ComposesAndDecomposes) {
    for (const Spelling& s : spellings()) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(toNFC(s.decomposed), s.composed);
        EXPECT_EQ(toNFD(s.composed), s.decomposed);
        EXPECT_TRUE(isNFC(s.composed));
        EXPECT_EQ(isNFC(s.decomposed), s.composed == s.decomposed);
    }
    EXPECT_EQ(toNFC("\u212B"), "\u00C5"); // the Angstrom sign is a singleton decomposition
    EXPECT_EQ(toNFC("a\xFF"), "a\uFFFD");
    EXPECT_FALSE(isNFC("a\xFF"));
}

TEST(Normalization, EqualityAndHashFollowCanonicalEquivalence) {
    struct Case {
        const char* name;
        std::string a;
        std::string b;
        bool equal;
    };
    std::vector<Case> cases = {
        {"marks in either order", "a\u0323\u0301", "a\u0301\u0323", true},
        {"angstrom sign and letter", "\u212B", "\u00C5", true},
        {"case differs", "API", "api", false},
        {"compatibility ligature is not canonical", "\uFB01", "fi", false},
        {"accent differs", "cafe", "caf\u00E9", false},
        {"ill-formed bytes read as U+FFFD", "a\xFF", "a\xFE", true},
        {"ill-formed against U+FFFD", "a\xFF", "a\uFFFD", true},
        {"empty", "", "", true},
        {"prefix", "caf", "cafe\u0301", false},
    };
    for (const Spelling& s : spellings()) {
        cases.push_back({s.name, s.composed, s.decomposed, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canonicallyEqual(c.a, c.b), c.equal);
        EXPECT_EQ(canonicallyEqual(c.b, c.a), c.equal);
        EXPECT_EQ(canonicalCompare(c.a, c.b) == 0, c.equal);
        if (c.equal) {
            EXPECT_EQ(canonicalHash(c.a), canonicalHash(c.b));
        }
    }

    std::unordered_set<std::string, CanonicalHash, CanonicalEqual> keys;
    for (const Spelling& s : spellings()) {
        keys.insert(s.composed);
        EXPECT_FALSE(keys.insert(s.decomposed).second) << s.name;
    }
}

TEST(Normalization, OrdersByScalarValueAfterNormalising) {
    struct Case {
        const char* name;
        std::string lower;
        std::string higher;
    };
    const std::vector<Case> cases = {
        {"upper case before lower case", "Zebra", "apple"},
        {"prefix first", "note", "notes"},
        // Decomposed "e\u0301" would sort before "f" byte by byte; its NFC form U+00E9 sorts after.
        {"decomposed accent sorts as composed", "f", "e\u0301"},
        {"composed accent", "f", "\u00E9"},
        // UTF-16 order would put astral scalars before U+FFxx; scalar order does not.
        {"astral after BMP", "\uFFFD", "\U0001F600"},
        {"astral after fullwidth", "\uFF21", "\U00010000"},
        {"byte order above ASCII", "~", "\u00A0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(canonicalLess(c.lower, c.higher));
        EXPECT_FALSE(canonicalLess(c.higher, c.lower));
        EXPECT_EQ(canonicalCompare(c.higher, c.lower), std::weak_ordering::greater);
    }

    const std::set<std::string, CanonicalLess> sorted = {"e\u0301", "f", "E", "\u00E9"};
    EXPECT_EQ(std::vector<std::string>(sorted.begin(), sorted.end()),
              (std::vector<std::string>{"E", "f", "e\u0301"})); // é in both forms is one key
}

} // namespace
} // namespace vell::text
