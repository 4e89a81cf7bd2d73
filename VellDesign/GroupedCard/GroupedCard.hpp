#pragma once
// Rows of one group share one rounded card: where a row sits decides its corners and separator,
// and the paginated section decides its rows, its footer and when to ask for the next page.
// Pure; main thread.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell::design {

enum class GroupedCardPosition { only, first, middle, last };
GroupedCardPosition groupedCardPosition(bool isFirst, bool isLast);
GroupedCardPosition groupedCardPosition(long index, long count);

namespace GroupedCardMetrics {
inline constexpr double contentInset = 14;
inline constexpr double horizontalInset = 20;
inline constexpr double verticalInset = 9;
inline constexpr double cornerRadius = 10;
} // namespace GroupedCardMetrics

struct CardCorners {
    double topLeading, topTrailing, bottomLeading, bottomTrailing;
    friend bool operator==(const CardCorners&, const CardCorners&) = default;
};
CardCorners groupedCardCorners(GroupedCardPosition position);
// A hairline below the row: only between rows of one card.
bool groupedCardShowsSeparator(GroupedCardPosition position);

struct PaginationState {
    bool isLoading = false;
    bool hasMore = false;
    bool reachedWindowLimit = false;
    bool hasLoaded = false;
    friend bool operator==(const PaginationState&, const PaginationState&) = default;
};

struct PaginatedCardCopy {
    std::string title, loading, emptyTitle, emptyMessage, loadingMore, windowLimit;
};

// One row of the section's card.
struct PaginatedRow {
    enum class Kind { item, placeholder, loading, empty, loadingMore, windowLimit };
    Kind kind;
    GroupedCardPosition position;
    std::size_t itemIndex = 0; // items only
    friend bool operator==(const PaginatedRow&, const PaginatedRow&) = default;
};

// The rows for items identified by `ids` (display order) in `state`; item positions follow
// identity, so a repeated first identifier is first wherever it stands.
std::vector<PaginatedRow> paginatedRows(const std::vector<std::string>& ids,
                                        const PaginationState& state);

// One request for the next page per appearance of the footer row, never one per rebuild.
class FooterAppearance {
public:
    explicit FooterAppearance(std::function<void()> loadMore) : loadMore_(std::move(loadMore)) {}
    // Called after every layout or scroll with whether the footer row is in view now.
    void update(bool footerIsVisible);

private:
    std::function<void()> loadMore_;
    bool wasVisible_ = false;
};

} // namespace vell::design
