#include "VellCore/Notes/NoteMoment.hpp"

#include "NotesTestSupport.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace vell {
namespace {

using notes_test::expectDecodingFailure;
using K = DecodingError::Kind;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(NoteMoment, JSONHasThreeKeysAndRoundTrips) {
    const NoteMoment moment{2, 61.25, "Budget \xF0\x9F\x92\xB0"};
    const std::string json = encodeJSON(moment);
    EXPECT_EQ(json, R"({"paragraph":2,"seconds":61.25,"text":"Budget )"
                    "\xF0\x9F\x92\xB0"
                    R"("})");
    EXPECT_EQ(decodeJSON<NoteMoment>(json), moment);
    // Unknown keys are ignored; a whole-number seconds value reads as a double.
    EXPECT_EQ(decodeJSON<NoteMoment>(R"({"text":"A","seconds":3,"paragraph":-4,"extra":true})"),
              (NoteMoment{-4, 3.0, "A"}));
}

TEST(NoteMoment, DecodingRequiresEveryKeyWithItsType) {
    struct Case {
        const char* json;
        K kind;
        const char* path;
    };
    const Case cases[] = {
        {R"({"seconds":1,"text":"A"})", K::keyNotFound, "paragraph"},
        {R"({"paragraph":0,"text":"A"})", K::keyNotFound, "seconds"},
        {R"({"paragraph":0,"seconds":1})", K::keyNotFound, "text"},
        {R"({"paragraph":null,"seconds":1,"text":"A"})", K::valueNotFound, "paragraph"},
        {R"({"paragraph":0,"seconds":"1","text":"A"})", K::typeMismatch, "seconds"},
        {R"({"paragraph":0,"seconds":1,"text":7})", K::typeMismatch, "text"},
        {R"({"paragraph":"0","seconds":1,"text":"A"})", K::typeMismatch, "paragraph"},
        {R"({"paragraph":1.5,"seconds":1,"text":"A"})", K::dataCorrupted, "paragraph"},
        {R"(["A"])", K::typeMismatch, ""},
    };
    for (const Case& c : cases) {
        expectDecodingFailure<NoteMoment>(c.json, c.kind, c.path);
    }
}

TEST(NoteMoment, EqualityAndHashFollowCanonicalTextAndSignedZero) {
    const std::hash<NoteMoment> hash;
    const NoteMoment composed{1, 0.0, notes_test::composedCafe};
    const NoteMoment decomposed{1, -0.0, notes_test::decomposedCafe};
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(hash(composed), hash(decomposed));

    EXPECT_NE(composed, (NoteMoment{2, 0.0, notes_test::composedCafe}));
    EXPECT_NE(composed, (NoteMoment{1, 0.5, notes_test::composedCafe}));
    EXPECT_NE(composed, (NoteMoment{1, 0.0, "cafe"}));
    EXPECT_NE((NoteMoment{1, nan, "A"}), (NoteMoment{1, nan, "A"}));
}

TEST(NoteMoment, PlaybackStartsThreeSecondsEarlierButNeverBeforeZero) {
    const std::pair<double, double> cases[] = {
        {10, 7}, {2, 0}, {3, 0}, {3.5, 0.5}, {nan, 0}, {infinity, 0}, {-infinity, 0}, {-5, 0},
    };
    for (const auto& [position, start] : cases) {
        EXPECT_EQ(NoteMoment::playbackStart(position), start) << position;
    }
}

TEST(NoteMoment, DisplayTextDropsAShortTimeLabelBetweenTabsAndTrims) {
    const std::pair<const char*, const char*> cases[] = {
        {"\t12:34\t  Budget  ", "Budget"},
        {"\t1:02:03\tWord", "Word"},            // second tab is the 9th character
        {"\t10:02:03\tWord", "10:02:03\tWord"}, // a label of 8 characters is not a label
        {"\tno second tab ", "no second tab"},
        {"\t12:34\t", ""},
        {"\t\tAfter empty label", "After empty label"},
        {"Plain\t12:34\tline", "Plain\t12:34\tline"}, // only a leading label counts
        {"\t\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\tFamily",
         "Family"}, // the joined emoji is one character of the label
        {"\xE2\x80\x83 Note\xE2\x80\xA8\r\n", "Note"}, // em space, line separator, CR LF
        {"", ""},
    };
    for (const auto& [line, shown] : cases) {
        EXPECT_EQ(NoteMoment::displayText(line), shown) << line;
        EXPECT_EQ(NoteMoment::isWritten(line), std::string(shown) != "") << line;
    }
}

struct ResolveCase {
    const char* name;
    std::vector<NoteMoment> stored;
    std::string notes;
    std::vector<NoteMoment> expected;
};

TEST(NoteMoment, ResolveReanchorsStoredMomentsToCurrentLines) {
    const ResolveCase cases[] = {
        {"no moments, whatever the text", {}, "A\nB", {}},
        {"line still holds its text", {{1, 5, "B"}}, "A\nB\nC", {{1, 5, "B"}}},
        {"two moments on one line: the second takes the nearest free copy",
         {{2, 1, "A"}, {2, 2, "A"}},
         "A\nB\nA",
         {{0, 2, "A"}, {2, 1, "A"}}},
        {"tie between two copies goes to the lower line",
         {{3, 1, "X"}},
         "a\nX\nb\nc\nd\nX",
         {{1, 1, "X"}}},
        {"moved line is followed", {{0, 1, "Moved"}}, "New first\nMoved", {{1, 1, "Moved"}}},
        {"edited line drops the moment", {{0, 1, "Budget"}}, "Budget v2", {}},
        {"non-finite or negative seconds are dropped; -0 is kept",
         {{0, nan, "A"}, {1, infinity, "B"}, {2, -1, "C"}, {3, -0.0, "D"}},
         "A\nB\nC\nD",
         {{3, 0, "D"}}},
        {"a line that shows nothing drops the moment and stays free",
         {{0, 1, "\t12:34\t"}, {5, 2, "\t12:34\t"}},
         "\t12:34\t",
         {}},
        {"out of order comes back by paragraph",
         {{2, 9, "C"}, {0, 1, "A"}, {1, 5, "B"}},
         "A\nB\nC",
         {{0, 1, "A"}, {1, 5, "B"}, {2, 9, "C"}}},
        {"CR LF is one character and does not split",
         {{0, 1, "A"}, {0, 2, "A\r\nB"}},
         "A\r\nB",
         {{0, 2, "A\r\nB"}}},
        {"empty lines count", {{2, 1, "C"}}, "\n\nC", {{2, 1, "C"}}},
        {"paragraph far outside the text, without overflow",
         {{std::numeric_limits<std::int64_t>::min(), 1, "X"},
          {std::numeric_limits<std::int64_t>::max(), 2, "X"}},
         "X\nb\nX",
         {{0, 1, "X"}, {2, 2, "X"}}},
        {"lines compare by canonical equivalence, keep the current spelling",
         {{0, 1, notes_test::decomposedCafe}},
         notes_test::composedCafe,
         {{0, 1, notes_test::composedCafe}}},
        {"no trimming or case folding when comparing", {{0, 1, "a"}}, " a\nA", {}},
    };
    for (const ResolveCase& c : cases) {
        const std::vector<NoteMoment> resolved = NoteMoment::resolve(c.stored, c.notes);
        EXPECT_EQ(resolved, c.expected) << c.name;
        if (resolved.size() == c.expected.size()) {
            for (std::size_t i = 0; i < resolved.size(); ++i) {
                // The moment carries the line as it stands now, byte for byte.
                EXPECT_EQ(resolved[i].text, c.expected[i].text) << c.name;
            }
        }
    }
}

} // namespace
} // namespace vell
