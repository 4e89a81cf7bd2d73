#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <gtest/gtest.h>
#include <type_traits>
#include <unordered_set>

namespace vell {
namespace {

// Identities of different things must never mix, even when they wrap the same UUID.
static_assert(!std::is_same_v<ArtifactID, SessionID>);
static_assert(!std::is_same_v<SessionID, PipelineRunID>);
static_assert(!std::is_convertible_v<ArtifactID, SessionID>);
static_assert(!std::is_convertible_v<UUID, ArtifactID>);
static_assert(!std::is_convertible_v<std::string, ArtifactID>);
static_assert(sizeof(ArtifactID) == 16);

const UUID sample = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

TEST(IdentifiersTests, JSONFormIsUpperCaseAndDescriptionLowerCase) {
    const ArtifactID id{sample};
    EXPECT_EQ(encodeJSON(id), R"({"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})");
    EXPECT_EQ(id.description(), "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    EXPECT_EQ(decodeJSON<ArtifactID>(encodeJSON(id)), id);
}

TEST(IdentifiersTests, ReadingAcceptsLowerCaseAndIgnoresOtherKeys) {
    const auto id =
        decodeJSON<SessionID>(R"({"rawValue":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","extra":1})");
    EXPECT_EQ(id, SessionID{sample});
    EXPECT_EQ(encodeJSON(id), R"({"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})");
}

TEST(IdentifiersTests, MalformedFormsFail) {
    using K = DecodingError::Kind;
    const struct {
        const char* json;
        K kind;
    } cases[] = {
        {R"({})", K::keyNotFound},
        {R"({"rawValue":null})", K::valueNotFound},
        {R"("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")", K::typeMismatch},
        {R"({"rawValue":"12345"})", K::dataCorrupted},
        {R"({"rawValue":"E621E1F8C36C495A93FC0C247A3E6E5F"})", K::dataCorrupted},
        {R"({"0":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})", K::keyNotFound},
    };
    for (const auto& c : cases) {
        try {
            decodeJSON<PipelineRunID>(c.json);
            ADD_FAILURE() << c.json << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.json;
        }
    }
}

TEST(IdentifiersTests, EqualityAndHashFollowTheUUID) {
    std::unordered_set<ArtifactID> ids{ArtifactID{sample}, ArtifactID{sample},
                                       ArtifactID{UUID::random()}};
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_TRUE(ids.contains(ArtifactID{sample}));
}

} // namespace
} // namespace vell
