#include "VellMac/Shell/PageTitleBar.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Widgets/DesignWidgets.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace vell {

std::string legendSentence(const std::vector<design::KeycapLegend>& legends) {
    std::string sentence;
    for (const auto& legend : legends) {
        if (!sentence.empty()) {
            sentence += " \u00B7 ";
        }
        sentence += legend.sentence();
    }
    return sentence;
}

PageTitleBar::PageTitleBar(std::string title, std::optional<design::KeycapLegend> legend,
                           bool repeatsCapsForDoubleTap,
                           const design::DesignEnvironment& environment, QWidget* parent)
    : PageTitleBar(std::move(title),
                   legend ? std::vector<design::KeycapLegend>{*legend}
                          : std::vector<design::KeycapLegend>{},
                   repeatsCapsForDoubleTap, environment, parent) {}

PageTitleBar::PageTitleBar(std::string title, std::vector<design::KeycapLegend> legends,
                           bool repeatsCapsForDoubleTap,
                           const design::DesignEnvironment& environment, QWidget* parent)
    : QWidget(parent) {
    design::loadDesignFonts();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(13, 10, 12, 10);
    row->setSpacing(12);

    title_ = new QLabel(QString::fromStdString(title), this);
    title_->setFont(design::designFont(13, QFont::DemiBold));
    title_->setAccessibleName(QString::fromStdString(title));
    title_->setAccessibleDescription(QStringLiteral("Heading"));
    row->addWidget(title_, 0, Qt::AlignVCenter);

    if (!legends.empty()) {
        shortcuts_ = new QWidget(this);
        auto* keys = new QHBoxLayout(shortcuts_);
        keys->setContentsMargins(0, 0, 0, 0);
        keys->setSpacing(10);
        for (std::size_t index = 0; index < legends.size(); ++index) {
            if (index > 0) {
                keys->addWidget(new ShortcutSeparator(shortcuts_), 0, Qt::AlignVCenter);
            }
            auto* caps = new design::ShortcutKeycapsWidget(
                legends[index], false, false, repeatsCapsForDoubleTap, environment, shortcuts_);
            keys->addWidget(caps, 0, Qt::AlignVCenter);
        }
        const QString sentence = QString::fromStdString(legendSentence(legends));
        shortcuts_->setToolTip(sentence);
        shortcuts_->setAccessibleName(sentence);
        row->addWidget(shortcuts_, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
}

ShortcutSeparator::ShortcutSeparator(QWidget* parent) : QWidget(parent) {
    setFixedSize(8, 14);
    setAccessibleName(QString());
}

void ShortcutSeparator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect().center());
    painter.rotate(20);
    QPainterPath stroke;
    stroke.addRoundedRect(QRectF(-0.75, -6.5, 1.5, 13), 0.75, 0.75);
    QColor color = palette().color(QPalette::WindowText);
    color.setAlphaF(0.5);
    painter.fillPath(stroke, color);
}

} // namespace vell
