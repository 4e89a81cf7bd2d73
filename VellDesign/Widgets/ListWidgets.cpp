#include "VellDesign/Widgets/ListWidgets.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Insights/InsightsPresentation.hpp"

#include "VellCore/Records/DictationDashboardMetrics.hpp"
#include "VellDesign/Readouts/Readouts.hpp"
#include "VellDesign/Rows/RowTexts.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

namespace vell::design {

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

void antialias(QPainter& p) {
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
}
} // namespace

// ---- Card row

GroupedCardRow::GroupedCardRow(QWidget* content, GroupedCardPosition position,
                               DesignEnvironment environment, QWidget* parent)
    : QWidget(parent), position_(position), environment_(environment) {
    auto* layout = new QHBoxLayout(this);
    // Row content stays inside the card: its inset plus the card's own.
    const int side = int(GroupedCardMetrics::horizontalInset + GroupedCardMetrics::contentInset);
    const int vertical = int(GroupedCardMetrics::verticalInset);
    layout->setContentsMargins(side, vertical, side, vertical);
    layout->addWidget(content);
}

void GroupedCardRow::setPosition(GroupedCardPosition position) {
    position_ = position;
    update();
}

void GroupedCardRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    antialias(p);
    paintGroupedCardBackground(p, rect(), position_, environment_);
}

// ---- Placeholders

EmptyStateWidget::EmptyStateWidget(std::string title, std::string symbol, std::string message,
                                   DesignEnvironment environment, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), symbol_(std::move(symbol)),
      message_(std::move(message)), environment_(environment) {
    setAccessibleName(qs(title_));
    setAccessibleDescription(qs(message_));
}

void EmptyStateWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    antialias(p);
    paintEmptyState(p, rect(), title_, symbol_, message_, environment_);
}

EmptyRowWidget::EmptyRowWidget(std::string title, std::string message,
                               DesignEnvironment environment, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), message_(std::move(message)),
      environment_(environment) {
    // One element, read as the title then the message.
    setAccessibleName(qs(title_ + ", " + message_));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

int EmptyRowWidget::heightForWidth(int width) const {
    return int(std::ceil(emptyRowHeight(width, title_, message_)));
}

void EmptyRowWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    antialias(p);
    paintEmptyRow(p, rect(), title_, message_, environment_);
}

// ---- Readouts

BadgeWidget::BadgeWidget(std::string text, BadgeTone tone, DesignEnvironment environment,
                         QWidget* parent)
    : QWidget(parent), text_(std::move(text)), tone_(tone), environment_(environment) {
    // Ordinary static text to accessibility; fixed at its ideal size.
    setAccessibleName(qs(text_));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BadgeWidget::sizeHint() const {
    return badgeSize(text_).toSize() + QSize(1, 1);
}

void BadgeWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    antialias(p);
    paintBadge(p, QPointF(0, 0), text_, tone_, environment_.scheme);
}

StatusLineWidget::StatusLineWidget(std::string text, std::string symbol, BadgeTone tone,
                                   DesignEnvironment environment, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), symbol_(std::move(symbol)), tone_(tone),
      environment_(environment) {
    setAccessibleName(qs(text_));
}

QSize StatusLineWidget::sizeHint() const {
    const QFontMetricsF metrics(designFont(13));
    return {int(std::ceil(metrics.height() + 5 + metrics.horizontalAdvance(qs(text_)))) + 1,
            int(std::ceil(metrics.height()))};
}

void StatusLineWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    antialias(p);
    paintStatusLine(p, QPointF(0, 0), text_, symbol_, tone_, environment_.scheme);
}

RatingBarWidget::RatingBarWidget(std::string label, long long value, long long steps,
                                 DesignEnvironment environment, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), value_(value), steps_(steps),
      environment_(environment) {
    setAccessibleName(qs(ratingAccessibilityLabel(label_, value_, steps_)));
}

void RatingBarWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    antialias(p);
    paintRatingBar(p, rect(), label_, value_, steps_, environment_);
}

// ---- Insights

InsightsData insightsData(const DictationDashboardMetrics& metrics, const TextLocale& locale) {
    InsightsData data{metrics.todayWords(),
                      metrics.averageWPM(),
                      metrics.minutesSpoken(),
                      metrics.weekWords(),
                      metrics.chartMaximum(),
                      {},
                      {}};
    for (const auto& day : metrics.weeklyActivity()) {
        data.days.emplace_back(day.words, day.isToday);
        data.dayNames.push_back(insightsDayName(day.date, locale.locale, locale.timeZone));
    }
    return data;
}

InsightsRowWidget::InsightsRowWidget(InsightsData data, bool showsTodayHeading,
                                     DesignEnvironment environment, std::string locale,
                                     QWidget* parent)
    : QWidget(parent), data_(std::move(data)), showsTodayHeading_(showsTodayHeading),
      environment_(environment), locale_(std::move(locale)) {
    // Invisible carriers of what accessibility reads: each figure one element, then the chart.
    const TextLocale where{locale_, "UTC"};
    const std::pair<const char*, long long> figures[] = {{"Words", data_.todayWords},
                                                         {"Avg. WPM", data_.averageWPM},
                                                         {"Minutes", data_.minutesSpoken}};
    for (const auto& [label, value] : figures) {
        auto* figure = new QWidget(this);
        figure->setAccessibleName(QString::fromUtf8(label) + ", " +
                                  qs(groupedInteger(value, where)));
        figure->resize(0, 0);
        figures_.push_back(figure);
    }
    chart_ = new QWidget(this);
    chart_->setAccessibleName(QStringLiteral("Dictation activity for the last 7 days"));
    chart_->setAccessibleDescription(QString::number(data_.weekWords) + " words total");
    chart_->resize(0, 0);
    // Each bar speaks its full date and its own word count (0 for a stub).
    for (std::size_t i = 0; i < data_.dayNames.size() && i < data_.days.size(); ++i) {
        auto* bar = new QWidget(chart_);
        bar->setAccessibleName(qs(data_.dayNames[i]));
        bar->setAccessibleDescription(qs(insightsDayValue(data_.days[i].first)));
        bar->resize(0, 0);
    }
}

QSize InsightsRowWidget::sizeHint() const {
    return insightsRowSize(460, showsTodayHeading_, environment_.theme).toSize();
}

void InsightsRowWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    antialias(p);
    paintInsightsRow(p, rect(), data_, showsTodayHeading_, environment_, locale_);
}

void requestApplicationTermination() {
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace vell::design
