#include "VellCore/Protocols/StoragePaging.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vell::storage_paging {
namespace {

std::vector<Entry> entries(const std::vector<std::pair<double, std::string>>& keys) {
    std::vector<Entry> out;
    for (const auto& [date, identity] : keys) {
        out.push_back(Entry{OrderKey{Date(date), identity}, true});
    }
    return out;
}

TEST(StoragePaging, OrdersNewestFirstThenGreaterIdentityAndCutsAfterTheCursor) {
    // Index:               0          1          2          3          4
    const auto all = entries({{10, "b"}, {30, "a"}, {10, "c"}, {20, "a"}, {10, "a"}});
    struct Case {
        const char* name;
        std::optional<OrderKey> after;
        std::int64_t limit;
        std::vector<std::size_t> page;
        bool hasMore;
    };
    const Case cases[] = {
        {"first page", std::nullopt, 2, {1, 3}, true},
        {"equal dates by descending identity", OrderKey{Date(20), "a"}, 2, {2, 0}, true},
        {"cursor inside equal dates continues with the next",
         OrderKey{Date(10), "c"},
         5,
         {0, 4},
         false},
        {"page ending exactly at the last item has no more",
         OrderKey{Date(10), "c"},
         2,
         {0, 4},
         false},
        {"deleted cursor item still positions", OrderKey{Date(15), "zzz"}, 1, {2}, true},
        {"zero limit gives one item", std::nullopt, 0, {1}, true},
        {"negative limit gives one item", std::nullopt, -7, {1}, true},
        {"nothing left after the last item", OrderKey{Date(10), "a"}, 3, {}, false},
        {"everything on one page", std::nullopt, 99, {1, 3, 2, 0, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Selection selection = select(all, c.after, c.limit);
        EXPECT_EQ(selection.page, c.page);
        EXPECT_EQ(selection.hasMore, c.hasMore);
        EXPECT_EQ(selection.totalCount, 5); // the same on every page
    }
}

TEST(StoragePaging, TotalCountsOnlyMatchingItemsAndSortIsStable) {
    auto all = entries({{5, "x"}, {5, "x"}, {7, "y"}, {5, "x"}});
    all[2].matches = false;
    const Selection selection = select(all, std::nullopt, 10);
    EXPECT_EQ(selection.totalCount, 3);
    EXPECT_EQ(selection.page, (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_FALSE(selection.hasMore);

    const Selection empty = select({}, std::nullopt, 10);
    EXPECT_EQ(empty.totalCount, 0);
    EXPECT_TRUE(empty.page.empty());
    EXPECT_FALSE(empty.hasMore);
}

TEST(StoragePaging, MatchingTrimsAndIgnoresCaseOnly) {
    const text::Locale locale("en_US");
    struct Case {
        const char* query;
        std::vector<std::string> fields;
        bool expected;
    };
    const Case cases[] = {
        {"", {"anything"}, true},
        {" \n\t ", {""}, true},
        {"  budget \n", {"Q3 Budget review"}, true},
        {"BUDGET", {"", "budget"}, true},
        {"budget", {"BUDGET"}, true},
        {"cafe", {"Café"}, false}, // accents are significant
        {"café", {"CAFÉ au lait"}, true},
        {"plan", {"title", "notes"}, false},
        {"ote", {"title", "notes"}, true}, // any field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::string_view trimmed = trimmedQuery(c.query);
        bool found = false;
        if (c.fields.size() == 1) {
            found = matches({c.fields[0]}, trimmed, locale);
        } else {
            found = matches({c.fields[0], c.fields[1]}, trimmed, locale);
        }
        EXPECT_EQ(found, c.expected);
    }
}

} // namespace
} // namespace vell::storage_paging
