#include "RecordsTestSupport.hpp"
#include "VellCore/Records/DictionaryReplacement.hpp"
#include "VellCore/Records/DictionaryTerm.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using testing::failsToDecode;
using K = DecodingError::Kind;

DictionaryTerm term(std::string canonical, Date at = Date(10)) {
    return DictionaryTerm{UUID::random(), std::move(canonical), at, at};
}

std::vector<std::string> canonicals(const std::vector<DictionaryTerm>& terms) {
    std::vector<std::string> texts;
    for (const auto& t : terms) {
        texts.push_back(t.canonical);
    }
    return texts;
}

TEST(DictionaryTermTests, DisplayOrderIsCaseInsensitiveStableAndDigitByDigit) {
    const struct {
        std::vector<std::string> input;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, {}},
        {{"one"}, {"one"}},
        {{"banana", "Apple", "cherry"}, {"Apple", "banana", "cherry"}},
        {{"Zebra", "apple"}, {"apple", "Zebra"}},
        {{"API", "api"}, {"API", "api"}},
        {{"api", "API"}, {"api", "API"}},
        {{"Term2", "Term10"}, {"Term10", "Term2"}},
        {{"élan", "elan", "Elan"}, {"elan", "Elan", "élan"}},
    };
    const text::Locale english("en_US");
    for (const auto& c : cases) {
        std::vector<DictionaryTerm> terms;
        for (const auto& text : c.input) {
            terms.push_back(term(text));
        }
        const auto sorted = DictionaryTerm::displayOrder(terms, english);
        EXPECT_EQ(canonicals(sorted), c.expected);
        // Same terms, untouched: each sorted term is one of the input terms.
        for (const auto& t : sorted) {
            EXPECT_NE(std::find(terms.begin(), terms.end(), t), terms.end());
        }
    }
}

TEST(DictionaryTermTests, RoundTripsAndKeepsPaddedText) {
    const DictionaryTerm padded{*UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                                "  Kubernetes  ", Date(700000000.5), Date(700000100)};
    EXPECT_EQ(encodeJSON(padded),
              R"({"canonical":"  Kubernetes  ","createdAt":700000000.5,)"
              R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","updatedAt":700000100})");
    EXPECT_EQ(testing::roundTrip(padded), padded);

    const DictionaryReplacement replacement{"cooper netties", "Kubernetes", padded.id};
    EXPECT_EQ(testing::roundTrip(replacement), replacement);
    EXPECT_EQ(
        decodeJSON<DictionaryReplacement>(R"({"original":"a","replacement":"b","extra":1,)"
                                          R"("termID":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})"),
        (DictionaryReplacement{"a", "b", padded.id}));
}

TEST(DictionaryTermTests, MalformedStoredFormsFail) {
    const struct {
        const char* json;
        K kind;
    } termCases[] = {
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","canonical":"x","createdAt":1})",
         K::keyNotFound},
        {R"({"id":"not-a-uuid","canonical":"x","createdAt":1,"updatedAt":1})", K::dataCorrupted},
        {R"({"id":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},"canonical":"x",)"
         R"("createdAt":1,"updatedAt":1})",
         K::typeMismatch},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","canonical":null,"createdAt":1,)"
         R"("updatedAt":1})",
         K::valueNotFound},
    };
    for (const auto& c : termCases) {
        EXPECT_TRUE(failsToDecode<DictionaryTerm>(c.json, c.kind));
    }
    EXPECT_TRUE(failsToDecode<DictionaryReplacement>(R"({"original":"a","replacement":"b"})",
                                                     K::keyNotFound));
}

TEST(DictionaryTermTests, EqualityIsCanonicalAndExactInCase) {
    const DictionaryTerm composed = term("\xC3\xA9lan");
    DictionaryTerm decomposed = composed;
    decomposed.canonical = "e\xCC\x81lan";
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<DictionaryTerm>{}(composed), std::hash<DictionaryTerm>{}(decomposed));

    DictionaryTerm upper = composed;
    upper.canonical = "\xC3\x89LAN";
    EXPECT_NE(composed, upper);
    DictionaryTerm later = composed;
    later.updatedAt = Date(11);
    EXPECT_NE(composed, later);
    EXPECT_NE(std::hash<DictionaryTerm>{}(composed), std::hash<DictionaryTerm>{}(later));
}

} // namespace
} // namespace vell
