#include "VellCore/Protocols/LauncherDiscovering.hpp"

#include "VellCore/tests/Protocols/ProtocolTestSupport.hpp"

#include <gtest/gtest.h>

namespace vell::testing {
namespace {

// Supplies the plain searches only.
class PlainDiscovery final : public LauncherDiscovering {
public:
    Task<std::vector<LauncherItem>> applications() override {
        co_return std::vector<LauncherItem>(3);
    }
    Task<std::vector<LauncherItem>> shortcuts() override { co_return std::vector<LauncherItem>(); }
    using LauncherDiscovering::files;
    Task<LauncherSearchResponse> files(std::string query, std::vector<URL> folders,
                                       std::optional<std::string> fileExtension) override {
        ++searches;
        seenQuery = query;
        seenFolders = folders.size();
        seenExtension = fileExtension;
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return response;
    }

    LauncherSearchResponse response{std::vector<LauncherItem>(4),
                                    "2 folders could not be searched"};
    int searches = 0;
    std::string seenQuery;
    std::size_t seenFolders = 0;
    std::optional<std::string> seenExtension;
    std::exception_ptr failure;
};

TEST(LauncherDiscovering, TheProgressiveSearchAnswersOnceAndIgnoresTheLimit) {
    ManualExecutor pool;
    PlainDiscovery discovery;
    std::vector<LauncherSearchResponse> updates;
    LauncherDiscovering::UpdateHandler onUpdate = [&](LauncherSearchResponse update) -> Task<void> {
        updates.push_back(std::move(update));
        co_return;
    };
    const std::vector<URL> folders{URL::fileURL("/home/ann/Documents", true)};
    const LauncherSearchResponse result =
        run(pool, discovery.files("report", folders, std::string("pdf"), 1, onUpdate));
    EXPECT_EQ(result, discovery.response);
    EXPECT_EQ(result.items.size(), 4u); // a limit of 1 does not shorten it
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0], result);
    EXPECT_EQ(discovery.searches, 1);
    EXPECT_EQ(discovery.seenQuery, "report");
    EXPECT_EQ(discovery.seenFolders, 1u);
    EXPECT_EQ(discovery.seenExtension, std::optional<std::string>("pdf"));

    updates.clear();
    discovery.failure = injected("search tool missing");
    EXPECT_THROW(run(pool, discovery.files("report", folders, std::nullopt, 10, onUpdate)),
                 InjectedError);
    EXPECT_TRUE(updates.empty());
}

TEST(LauncherDiscovering, WithoutItsOwnUsageEveryListGetsAnEmptyMap) {
    ManualExecutor pool;
    PlainDiscovery discovery;
    EXPECT_TRUE(run(pool, discovery.applicationUse({})).empty());
    const std::vector<LauncherItem> apps = run(pool, discovery.applications());
    EXPECT_TRUE(run(pool, discovery.applicationUse(apps)).empty());
}

} // namespace
} // namespace vell::testing
