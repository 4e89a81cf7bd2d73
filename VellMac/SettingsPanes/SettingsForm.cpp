#include "VellMac/SettingsPanes/SettingsForm.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/GroupedCard/GroupedCard.hpp"
#include "VellDesign/Painting/Painting.hpp"
#include "VellDesign/Widgets/ListWidgets.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vell {

using design::DesignEnvironment;
using design::SystemColor;
using design::systemColor;
using design::toQColor;

namespace settingsui {

QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void applyWindowColors(QWidget* widget, const DesignEnvironment& environment) {
    QPalette palette = widget->palette();
    const auto scheme = environment.scheme;
    palette.setColor(QPalette::Window,
                     toQColor(systemColor(SystemColor::windowBackground, scheme)));
    palette.setColor(QPalette::Base, toQColor(systemColor(SystemColor::controlBackground, scheme)));
    palette.setColor(QPalette::WindowText, toQColor(systemColor(SystemColor::label, scheme)));
    palette.setColor(QPalette::Text, toQColor(systemColor(SystemColor::label, scheme)));
    palette.setColor(QPalette::ButtonText, toQColor(systemColor(SystemColor::label, scheme)));
    palette.setColor(QPalette::Button,
                     toQColor(systemColor(SystemColor::controlBackground, scheme)));
    palette.setColor(QPalette::PlaceholderText,
                     toQColor(systemColor(SystemColor::tertiaryLabel, scheme)));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QLabel* textLabel(const QString& value, const DesignEnvironment& environment, TextRole role,
                  double pointSize, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    label->setFont(design::designFont(pointSize));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    const SystemColor color = role == TextRole::primary     ? SystemColor::label
                              : role == TextRole::secondary ? SystemColor::secondaryLabel
                                                            : SystemColor::tertiaryLabel;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, toQColor(systemColor(color, environment.scheme)));
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

QPushButton* borderedButton(const QString& title, bool destructive,
                            const DesignEnvironment& environment, std::function<void()> action,
                            QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFont(design::designFont(13));
    const auto scheme = environment.scheme;
    const QColor ink =
        toQColor(systemColor(destructive ? SystemColor::red : SystemColor::label, scheme));
    const QColor fill = toQColor(systemColor(SystemColor::controlBackground, scheme));
    const QColor line = toQColor(systemColor(SystemColor::separator, scheme));
    button->setStyleSheet(
        QString("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                " border-radius: 5px; padding: 3px 10px; }"
                "QPushButton:disabled { color: %4; }"
                "QPushButton:checked { background: %5; }")
            .arg(ink.name(QColor::HexArgb), fill.name(QColor::HexArgb), line.name(QColor::HexArgb),
                 toQColor(systemColor(SystemColor::tertiaryLabel, scheme)).name(QColor::HexArgb),
                 toQColor(systemColor(SystemColor::separator, scheme)).name(QColor::HexArgb)));
    if (action) {
        QObject::connect(button, &QPushButton::clicked, button, [action] { action(); });
    }
    return button;
}

namespace {

// A switch-style toggle: its title on the leading side, the switch on the trailing side; the
// whole row takes the click.
class SwitchToggle final : public QCheckBox {
public:
    SwitchToggle(const QString& title, const DesignEnvironment& environment, QWidget* parent)
        : QCheckBox(title, parent), environment_(environment) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 16 + trackWidth, 22};
    }

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto scheme = environment_.scheme;
        p.setPen(toQColor(
            systemColor(isEnabled() ? SystemColor::label : SystemColor::tertiaryLabel, scheme)));
        p.setFont(font());
        p.drawText(rect().adjusted(0, 0, -(trackWidth + 8), 0), Qt::AlignLeft | Qt::AlignVCenter,
                   text());
        const QRectF track(width() - trackWidth, (height() - trackHeight) / 2.0, trackWidth,
                           trackHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(toQColor(
            systemColor(isChecked() ? SystemColor::green : SystemColor::tertiaryLabel, scheme)));
        p.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
        const double knob = trackHeight - 4;
        const double x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    }

private:
    static constexpr int trackWidth = 32;
    static constexpr double trackHeight = 18;
    DesignEnvironment environment_;
};

} // namespace

QCheckBox* switchToggle(const QString& title, bool on, std::function<void(bool)> changed,
                        const DesignEnvironment& environment, QWidget* parent) {
    auto* toggle = new SwitchToggle(title, environment, parent);
    toggle->setFont(design::designFont(13));
    toggle->setChecked(on);
    toggle->setAccessibleName(title);
    if (changed) {
        QObject::connect(toggle, &QCheckBox::toggled, toggle, [changed](bool v) { changed(v); });
    }
    return toggle;
}

QWidget* statusLine(const StatusLineContent& status, const DesignEnvironment& environment,
                    QWidget* parent) {
    auto* widget =
        new design::StatusLineWidget(status.text, status.symbol, status.tone, environment, parent);
    widget->setAccessibleName(q(status.text));
    return widget;
}

namespace {

class ChevronWidget final : public QWidget {
public:
    ChevronWidget(bool turned, QColor color, QWidget* parent)
        : QWidget(parent), turned_(turned), color_(color) {
        setFixedSize(10, 12);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        if (turned_) {
            p.rotate(90);
        }
        design::paintSymbol(p, "chevron.right", QRectF(-4, -4, 8, 8), color_);
    }

private:
    bool turned_;
    QColor color_;
};

} // namespace

QWidget* chevron(bool turned, TextRole role, const DesignEnvironment& environment,
                 QWidget* parent) {
    const SystemColor color =
        role == TextRole::tertiary ? SystemColor::tertiaryLabel : SystemColor::secondaryLabel;
    auto* widget =
        new ChevronWidget(turned, toQColor(systemColor(color, environment.scheme)), parent);
    widget->setAccessibleName({});
    widget->setAccessibleDescription({});
    return widget;
}

QWidget* hstack(std::vector<QWidget*> widgets, int spacing, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        if (widget) {
            layout->addWidget(widget, 0, Qt::AlignVCenter);
        }
    }
    return row;
}

} // namespace settingsui

SettingsForm::SettingsForm(const DesignEnvironment& environment, QWidget* parent)
    : QScrollArea(parent), environment_(environment) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    settingsui::applyWindowColors(this, environment_);
    clear();
}

void SettingsForm::clear() {
    if (content_) {
        savedScroll_ = verticalScrollBar()->value();
        delete takeWidget();
    }
    content_ = new QWidget;
    settingsui::applyWindowColors(content_, environment_);
    column_ = new QVBoxLayout(content_);
    // The cards keep their own inset from the sides.
    column_->setContentsMargins(0, 20, 0, 20);
    column_->setSpacing(18);
}

SettingsSection* SettingsForm::addSection(const QString& header, QWidget* headerWidget) {
    auto* section = new SettingsSection(header, headerWidget, environment_, content_);
    column_->addWidget(section);
    return section;
}

void SettingsForm::finish() {
    column_->addStretch(1);
    setWidget(content_);
    verticalScrollBar()->setValue(savedScroll_);
}

SettingsSection::SettingsSection(const QString& header, QWidget* headerWidget,
                                 const DesignEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    const int side = int(design::GroupedCardMetrics::horizontalInset);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!header.isEmpty()) {
        auto* heading = new QWidget(this);
        auto* headingLayout = new QHBoxLayout(heading);
        headingLayout->setContentsMargins(side + 2, 0, side, 0);
        headingLayout->setSpacing(6);
        if (headerWidget) {
            headerWidget->setParent(heading);
            headingLayout->addWidget(headerWidget, 0, Qt::AlignVCenter);
        }
        auto* title =
            settingsui::textLabel(header, environment_, settingsui::TextRole::primary, 13);
        title->setFont(design::designFont(13, QFont::DemiBold));
        headingLayout->addWidget(title, 1);
        heading->setAccessibleName(header);
        column->addWidget(heading);
    }
    auto* card = new QWidget(this);
    card_ = new QVBoxLayout(card);
    card_->setContentsMargins(0, 0, 0, 0);
    card_->setSpacing(0);
    column->addWidget(card);
    auto* footer = new QWidget(this);
    footer_ = new QVBoxLayout(footer);
    footer_->setContentsMargins(side + 10, 0, side + 10, 0);
    footer_->setSpacing(6);
    column->addWidget(footer);
}

QWidget* SettingsSection::addRow(const QString& label, QWidget* content,
                                 const QString& description) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    auto* title = settingsui::textLabel(label, environment_);
    title->setWordWrap(false);
    labels->addWidget(title);
    if (!description.isEmpty()) {
        labels->addWidget(
            settingsui::textLabel(description, environment_, settingsui::TextRole::secondary, 11));
    }
    layout->addLayout(labels, 1);
    if (content) {
        layout->addWidget(content, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    return addWidget(row);
}

QWidget* SettingsSection::addWidget(QWidget* widget) {
    auto* dressed =
        new design::GroupedCardRow(widget, design::GroupedCardPosition::only, environment_, this);
    card_->addWidget(dressed);
    rows_.push_back(dressed);
    restyleRows();
    return widget;
}

void SettingsSection::restyleRows() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        static_cast<design::GroupedCardRow*>(rows_[i])->setPosition(
            design::groupedCardPosition(static_cast<long>(i), static_cast<long>(rows_.size())));
    }
}

void SettingsSection::setFooter(const std::vector<QString>& lines) {
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty() || line == " ") {
            auto* label =
                settingsui::textLabel(line, environment_, settingsui::TextRole::secondary, 11);
            label->setAccessibleName(line);
            footer_->addWidget(label);
        }
    }
}

void SettingsSection::setFooterWidget(QWidget* widget) {
    footer_->addWidget(widget);
}

} // namespace vell
