#include "VellDesign/GroupedCard/GroupedCard.hpp"

namespace vell::design {

GroupedCardPosition groupedCardPosition(bool isFirst, bool isLast) {
    if (isFirst && isLast) {
        return GroupedCardPosition::only;
    }
    if (isFirst) {
        return GroupedCardPosition::first;
    }
    return isLast ? GroupedCardPosition::last : GroupedCardPosition::middle;
}

GroupedCardPosition groupedCardPosition(long index, long count) {
    if (index == 0) {
        return count == 1 ? GroupedCardPosition::only : GroupedCardPosition::first;
    }
    return index == count - 1 ? GroupedCardPosition::last : GroupedCardPosition::middle;
}

CardCorners groupedCardCorners(GroupedCardPosition position) {
    using enum GroupedCardPosition;
    const double r = GroupedCardMetrics::cornerRadius;
    const double top = position == only || position == first ? r : 0;
    const double bottom = position == only || position == last ? r : 0;
    return {top, top, bottom, bottom};
}

bool groupedCardShowsSeparator(GroupedCardPosition position) {
    return position == GroupedCardPosition::first || position == GroupedCardPosition::middle;
}

std::vector<PaginatedRow> paginatedRows(const std::vector<std::string>& ids,
                                        const PaginationState& state) {
    using Kind = PaginatedRow::Kind;
    if (ids.empty()) {
        const Kind kind = !state.hasLoaded  ? Kind::placeholder
                          : state.isLoading ? Kind::loading
                                            : Kind::empty;
        return {{kind, GroupedCardPosition::only}};
    }
    const bool hasFooter = state.isLoading || state.hasMore || state.reachedWindowLimit;
    std::vector<PaginatedRow> rows;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const bool isFirst = ids[i] == ids.front();
        const bool isLast = !hasFooter && ids[i] == ids.back();
        rows.push_back({Kind::item, groupedCardPosition(isFirst, isLast), i});
    }
    if (state.hasMore || state.isLoading) {
        rows.push_back({Kind::loadingMore, GroupedCardPosition::last});
    } else if (state.reachedWindowLimit) {
        rows.push_back({Kind::windowLimit, GroupedCardPosition::last});
    }
    return rows;
}

void FooterAppearance::update(bool footerIsVisible) {
    const bool cameIntoView = footerIsVisible && !wasVisible_;
    wasVisible_ = footerIsVisible;
    if (cameIntoView && loadMore_) {
        loadMore_();
    }
}

} // namespace vell::design
