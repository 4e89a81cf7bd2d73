#pragma once

// A page's title at the top of the main window's detail column, with the keyboard shortcuts
// that drive the page drawn as keycaps beside it (a slanted stroke between two shortcuts). The
// title block is a heading to accessibility; the shortcuts are one element read as their
// sentences. Main thread.

#include "VellDesign/Keycaps/KeycapLegend.hpp"
#include "VellDesign/Theme/Theme.hpp"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace vell {

// The sentences of the legends joined by " · ": the shortcuts' tooltip and accessible name.
std::string legendSentence(const std::vector<design::KeycapLegend>& legends);

class PageTitleBar final : public QWidget {
public:
    PageTitleBar(std::string title, std::vector<design::KeycapLegend> legends,
                 bool repeatsCapsForDoubleTap, const design::DesignEnvironment& environment,
                 QWidget* parent = nullptr);
    // One legend or none.
    PageTitleBar(std::string title, std::optional<design::KeycapLegend> legend,
                 bool repeatsCapsForDoubleTap, const design::DesignEnvironment& environment,
                 QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    // None without legends.
    QWidget* shortcuts() const { return shortcuts_; }

private:
    QLabel* title_;
    QWidget* shortcuts_ = nullptr;
};

// The slanted stroke between two shortcuts: 1.5 by 13 points turned 20 degrees, in an 8-point
// slot; hidden from accessibility.
class ShortcutSeparator final : public QWidget {
public:
    explicit ShortcutSeparator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {8, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vell
