#pragma once
// A long, page-loaded list as one grouped card: a title, the loaded rows, and a footer that asks
// for the next page each time it comes into view (never once per rebuild), or says the list stops
// at its window limit. Placed in a scroll area by the screen. Main thread.

#include "VellDesign/GroupedCard/GroupedCard.hpp"
#include "VellDesign/Theme/Theme.hpp"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace vell::design {

class PaginatedCardSectionWidget final : public QWidget {
public:
    // `row` builds the widget of the item at an index of the last `setItems`.
    PaginatedCardSectionWidget(PaginatedCardCopy copy, std::function<QWidget*(std::size_t)> row,
                               std::function<void()> loadMore, DesignEnvironment environment = {},
                               QWidget* parent = nullptr);
    // Rebuilds the card for the items (by identifier, display order) and the paging state.
    void setItems(std::vector<std::string> ids, PaginationState state);
    // Re-checks whether the footer is in view; the section also does so on every scroll of
    // the scroll area around it.
    void checkFooter();
    const std::vector<PaginatedRow>& rows() const { return rows_; }

protected:
    bool event(QEvent* event) override;

private:
    void followScrolling();

    PaginatedCardCopy copy_;
    std::function<QWidget*(std::size_t)> row_;
    DesignEnvironment environment_;
    FooterAppearance footer_;
    QVBoxLayout* layout_;
    QWidget* footerRow_ = nullptr;
    std::vector<PaginatedRow> rows_;
    bool following_ = false;
};

} // namespace vell::design
