#include "VellCore/Protocols/MeetingStoring.hpp"

#include "VellCore/testing/InMemoryStore.hpp"
#include "VellCore/tests/Protocols/ProtocolTestSupport.hpp"

#include <gtest/gtest.h>

namespace vell::testing {
namespace {

MeetingCaptureArtifact capture(ArtifactID id, double startedAt) {
    MeetingCaptureArtifact c;
    c.id = id;
    c.startedAt = Date(startedAt);
    c.endedAt = Date(startedAt + 60);
    return c;
}

TEST(MeetingStoringDefaults, CapturesByIdentityKeepStoreOrderAndSkipUnknownIds) {
    ManualExecutor pool;
    InMemoryStore backing(pool);
    MeetingStoring& meetings = backing;
    const ArtifactID a = ArtifactID::random(), b = ArtifactID::random(), c = ArtifactID::random();
    // Started newest first: the store's order is the order appended.
    for (const auto& [id, start] : {std::pair{a, 3.0}, std::pair{b, 2.0}, std::pair{c, 1.0}}) {
        run(pool, meetings.append(capture(id, start)));
    }
    backing.clearCalls();

    EXPECT_TRUE(run(pool, meetings.captures(std::unordered_set<ArtifactID>{})).empty());
    EXPECT_EQ(backing.callCount("captures"), 0u); // an empty set reads nothing

    const auto found =
        run(pool, meetings.captures(std::unordered_set<ArtifactID>{c, ArtifactID::random(), a}));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, a);
    EXPECT_EQ(found[1].id, c);

    backing.failNext("captures", injected("database locked"));
    EXPECT_THROW(run(pool, meetings.captures(std::unordered_set<ArtifactID>{a})), InjectedError);
}

} // namespace
} // namespace vell::testing
