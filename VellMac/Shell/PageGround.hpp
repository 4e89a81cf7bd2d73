#pragma once

// The ground every page of the main window sits on. Under the orb theme it paints the page
// surface behind the page and hides the scroll areas' own backgrounds so the surface shows
// through; under the classic theme it paints nothing and leaves the scroll areas to the page's
// choice. Main thread.

#include "VellDesign/Theme/Theme.hpp"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QAbstractScrollArea;

namespace vell {

enum class ScrollBackground { automatic, visible, hidden };

struct PageGroundLook {
    // Opacity of the page surface behind the content: 1 under orb, 0 under classic.
    double surfaceOpacity = 1;
    ScrollBackground scrollBackground = ScrollBackground::hidden;
    friend bool operator==(const PageGroundLook&, const PageGroundLook&) = default;
};
PageGroundLook pageGroundLook(design::AppTheme theme, ScrollBackground classicScrollBackground);

class PageGround : public QWidget {
public:
    // `environment` is read at every paint, so a theme change shows at the next repaint.
    PageGround(const design::DesignEnvironment& environment,
               ScrollBackground classicScrollBackground, QWidget* parent = nullptr);

    // A scroll area of the page: its background follows the ground's rule from now on.
    void adopt(QAbstractScrollArea* area);
    PageGroundLook look() const;
    const design::DesignEnvironment& environment() const { return environment_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyToScrollAreas();

    const design::DesignEnvironment& environment_;
    ScrollBackground classicScrollBackground_;
    std::vector<QPointer<QAbstractScrollArea>> areas_;
    std::optional<PageGroundLook> applied_;
};

} // namespace vell
