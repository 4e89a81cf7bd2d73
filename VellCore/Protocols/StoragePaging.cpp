#include "VellCore/Protocols/StoragePaging.hpp"

#include "VellCore/Text/LocalizedSearch.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <algorithm>

namespace vell::storage_paging {
namespace {

// Strictly greater in the page order: the later date, then the greater identity text.
bool precedes(const OrderKey& a, const OrderKey& b) {
    if (a.date != b.date) {
        return a.date > b.date;
    }
    return a.identity > b.identity;
}

} // namespace

std::string_view trimmedQuery(std::string_view matching) {
    return text::trimmingWhitespacesAndNewlines(matching);
}

bool matches(std::initializer_list<std::string_view> fields, std::string_view trimmed,
             const text::Locale& locale) {
    if (trimmed.empty()) {
        return true;
    }
    return std::any_of(fields.begin(), fields.end(), [&](std::string_view field) {
        return text::localizedCaseInsensitiveContains(field, trimmed, locale);
    });
}

Selection select(const std::vector<Entry>& entries, const std::optional<OrderKey>& after,
                 std::int64_t limit) {
    std::vector<std::size_t> matching;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].matches) {
            matching.push_back(i);
        }
    }
    std::stable_sort(matching.begin(), matching.end(), [&](std::size_t a, std::size_t b) {
        return precedes(entries[a].key, entries[b].key);
    });

    Selection selection;
    selection.totalCount = static_cast<std::int64_t>(matching.size());
    auto first = matching.begin();
    if (after) {
        // The first item whose pair is strictly smaller than the cursor's.
        first = std::find_if(matching.begin(), matching.end(), [&](std::size_t index) {
            return precedes(*after, entries[index].key);
        });
    }
    const auto left = static_cast<std::size_t>(matching.end() - first);
    const auto taken =
        std::min<std::size_t>(left, static_cast<std::size_t>(std::max<std::int64_t>(limit, 1)));
    selection.page.assign(first, first + static_cast<std::ptrdiff_t>(taken));
    selection.hasMore = taken < left;
    return selection;
}

} // namespace vell::storage_paging
