#include "VellCore/Snippets/Snippet.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/tests/Records/RecordsTestSupport.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

const UUID snippetID = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

TEST(Snippet, MissingUpdateTimeIsTheCreationTime) {
    const Snippet fresh = Snippet::make(snippetID, " sign off ", "Best,\nAnn", Date(100));
    EXPECT_EQ(fresh.updatedAt, Date(100));
    EXPECT_EQ(fresh.trigger, " sign off "); // stored as given
    EXPECT_EQ(Snippet::make(snippetID, "a", "b", Date(100), Date(250)).updatedAt, Date(250));
}

TEST(Snippet, JSONFormAndRoundTrip) {
    const Snippet snippet = Snippet::make(snippetID, "sign off", "Best,\nAnn", Date(100), Date(200));
    EXPECT_EQ(encodeJSON(snippet),
              R"({"createdAt":100,"expansion":"Best,\nAnn","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","trigger":"sign off","updatedAt":200})");
    EXPECT_EQ(testing::roundTrip(snippet), snippet);
    // A lower-case id and ISO 8601 dates are read too.
    const Snippet read = decodeJSON<Snippet>(
        R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","trigger":"sign off","expansion":"Best,\nAnn","createdAt":"2001-01-01T00:01:40Z","updatedAt":200,"extra":1})");
    EXPECT_EQ(read, snippet);
}

TEST(Snippet, EveryKeyIsRequired) {
    const auto tree = testing::tree(Snippet::make(snippetID, "a", "b", Date(1)));
    for (const char* key : {"id", "trigger", "expansion", "createdAt", "updatedAt"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(testing::failsToDecode<Snippet>(testing::without(tree, key),
                                                    DecodingError::Kind::keyNotFound));
    }
    EXPECT_TRUE(testing::failsToDecode<Snippet>(testing::with(tree, "trigger", 3),
                                                DecodingError::Kind::typeMismatch));
}

TEST(Snippet, EqualityAndHashTreatCanonicallyEquivalentTextsAsEqual) {
    const Snippet composed = Snippet::make(snippetID, "caf\u00e9", "x", Date(1));
    const Snippet decomposed = Snippet::make(snippetID, "cafe\u0301", "x", Date(1));
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<Snippet>{}(composed), std::hash<Snippet>{}(decomposed));
    Snippet later = composed;
    later.updatedAt = Date(2);
    EXPECT_NE(composed, later);
}

} // namespace
} // namespace vell
