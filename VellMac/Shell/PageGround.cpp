#include "VellMac/Shell/PageGround.hpp"

#include "VellDesign/Painting/Painting.hpp"

#include <QAbstractScrollArea>
#include <QPainter>

namespace vell {

PageGroundLook pageGroundLook(design::AppTheme theme, ScrollBackground classicScrollBackground) {
    if (theme == design::AppTheme::orb) {
        return {1, ScrollBackground::hidden};
    }
    return {0, classicScrollBackground};
}

PageGround::PageGround(const design::DesignEnvironment& environment,
                       ScrollBackground classicScrollBackground, QWidget* parent)
    : QWidget(parent), environment_(environment),
      classicScrollBackground_(classicScrollBackground) {}

PageGroundLook PageGround::look() const {
    return pageGroundLook(environment_.theme, classicScrollBackground_);
}

void PageGround::adopt(QAbstractScrollArea* area) {
    areas_.emplace_back(area);
    applied_.reset();
    applyToScrollAreas();
}

void PageGround::applyToScrollAreas() {
    const PageGroundLook now = look();
    if (applied_ == now) {
        return;
    }
    applied_ = now;
    for (const auto& area : areas_) {
        if (!area) {
            continue;
        }
        QWidget* viewport = area->viewport();
        const bool hidden = now.scrollBackground == ScrollBackground::hidden;
        area->setFrameShape(hidden ? QFrame::NoFrame : QFrame::StyledPanel);
        viewport->setAutoFillBackground(!hidden);
        area->setAutoFillBackground(!hidden);
        area->setStyleSheet(hidden ? QStringLiteral("background: transparent;") : QString());
    }
}

void PageGround::paintEvent(QPaintEvent*) {
    applyToScrollAreas();
    const PageGroundLook now = look();
    if (now.surfaceOpacity <= 0) {
        return;
    }
    QPainter painter(this);
    QColor surface =
        design::toQColor(design::VellSurface::color(design::VellSurfaceRole::page, environment_));
    surface.setAlphaF(surface.alphaF() * now.surfaceOpacity);
    painter.fillRect(rect(), surface);
}

} // namespace vell
