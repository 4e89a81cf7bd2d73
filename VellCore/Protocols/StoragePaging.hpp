#pragma once

// The in-memory paging that the storage interfaces attach as defaults for a store without
// queries of its own: a page of notes or of dictation records computed from the full list.
// Pure functions, callable from any thread.
//
// Items are ordered by the pair (order date, order identity text), greatest first: newer first
// and, among equal dates, the greater identity text first (plain byte order; the identity
// texts are ASCII UUID texts). A cursor names the last item handed out; the next page holds
// the items whose pair is strictly smaller, so a cursor outlives its own item and never
// repeats it.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Text/Locale.hpp"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vell::storage_paging {

// Where an item stands in the order.
struct OrderKey {
    Date date;
    std::string identity;
};

// One item of the full list, as paging sees it.
struct Entry {
    OrderKey key;
    bool matches = true;
};

struct Selection {
    // Indices into the full list: the items of the page, in page order.
    std::vector<std::size_t> page;
    // Matching items over all pages; independent of the cursor and the limit.
    std::int64_t totalCount = 0;
    // True when items were left after the cursor that the page did not take: the next cursor
    // is then made from the page's last item.
    bool hasMore = false;
};

// The query as matched: `matching` without white space and line breaks at either end.
std::string_view trimmedQuery(std::string_view matching);

// True when `trimmed` is empty, or one of `fields` contains it as a substring compared
// case-insensitively under `locale` (accents, widths and other marks as they are).
bool matches(std::initializer_list<std::string_view> fields, std::string_view trimmed,
             const text::Locale& locale);

// Orders the matching entries (stable), keeps those after `after`, and takes the first
// max(limit, 1) of them.
Selection select(const std::vector<Entry>& entries, const std::optional<OrderKey>& after,
                 std::int64_t limit);

// A page of items of one kind, copied out of the full list.
template <class Item> struct Page {
    std::vector<Item> items;
    std::int64_t totalCount = 0;
    // As `Selection::hasMore`: the next cursor is then made from the last item.
    bool hasMore = false;
};

// The page of `items` after `after`, for an item type that gives its place in the order
// (`keyOf(item)` -> OrderKey) and the texts a query is looked for in (`matchesQuery(item,
// trimmed, locale)` -> bool, usually one call of `matches`).
template <class Item, class KeyOf, class MatchesQuery>
Page<Item> page(const std::vector<Item>& items, std::string_view matching,
                const std::optional<OrderKey>& after, std::int64_t limit,
                const text::Locale& locale, KeyOf&& keyOf, MatchesQuery&& matchesQuery) {
    const std::string_view query = trimmedQuery(matching);
    std::vector<Entry> entries;
    entries.reserve(items.size());
    for (const Item& item : items) {
        entries.push_back({keyOf(item), matchesQuery(item, query, locale)});
    }
    const Selection selection = select(entries, after, limit);
    Page<Item> result;
    result.totalCount = selection.totalCount;
    result.hasMore = selection.hasMore;
    result.items.reserve(selection.page.size());
    for (std::size_t index : selection.page) {
        result.items.push_back(items[index]);
    }
    return result;
}

} // namespace vell::storage_paging
