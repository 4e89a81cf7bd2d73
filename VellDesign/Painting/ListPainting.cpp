#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Insights/InsightsPresentation.hpp"
#include "VellDesign/Painting/Painting.hpp"
#include "VellDesign/Rows/RowTexts.hpp"

#include "VellCore/Records/DictationDashboardMetrics.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace vell::design {

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QColor role(VellSurfaceRole r, const DesignEnvironment& env) {
    return toQColor(VellSurface::color(r, env));
}

QColor system(SystemColor c, const DesignEnvironment& env) {
    return toQColor(systemColor(c, env.scheme));
}

// Monospaced digits: every digit takes the width of the widest, so a changing count does not
// jitter sideways (Qt 6.4 has no switch for the font's tabular figures).
double digitCell(const QFontMetricsF& metrics) {
    double widest = 0;
    for (char c = '0'; c <= '9'; ++c) {
        widest = std::max(widest, metrics.horizontalAdvance(QChar(c)));
    }
    return widest;
}

double tabularWidth(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    const double cell = digitCell(metrics);
    double width = 0;
    for (QChar c : text) {
        width += c.isDigit() ? cell : metrics.horizontalAdvance(c);
    }
    return width;
}

// Draws `text` from its left baseline point with tabular digits; `right` aligns its end there.
void drawTabular(QPainter& p, QPointF baseline, const QString& text, bool right = false) {
    const QFontMetricsF metrics(p.font());
    const double cell = digitCell(metrics);
    double x = right ? baseline.x() - tabularWidth(p.font(), text) : baseline.x();
    for (QChar c : text) {
        const double advance = c.isDigit() ? cell : metrics.horizontalAdvance(c);
        const double inset = c.isDigit() ? (cell - metrics.horizontalAdvance(c)) / 2 : 0;
        p.drawText(QPointF(x + inset, baseline.y()), QString(c));
        x += advance;
    }
}

double wrappedHeight(const QFont& font, double width, const std::string& text) {
    return QFontMetricsF(font)
        .boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, qs(text))
        .height();
}
} // namespace

// ---- Empty placeholders

void paintEmptyState(QPainter& p, const QRectF& rect, const std::string& title,
                     const std::string& symbol, const std::string& message,
                     const DesignEnvironment& environment) {
    const QFont titleFont = designFont(17, QFont::DemiBold);
    const QFont messageFont = designFont(13);
    const double symbolSide = 40;
    const double width = std::min(rect.width() - 32, 360.0);
    const double titleHeight = wrappedHeight(titleFont, width, title);
    const double messageHeight = wrappedHeight(messageFont, width, message);
    const double total = symbolSide + 12 + titleHeight + 6 + messageHeight;
    double y = rect.center().y() - total / 2;
    const double x = rect.center().x() - width / 2;
    p.save();
    paintSymbol(p, symbol, QRectF(rect.center().x() - symbolSide / 2, y, symbolSide, symbolSide),
                system(SystemColor::tertiaryLabel, environment));
    y += symbolSide + 12;
    p.setFont(titleFont);
    p.setPen(role(VellSurfaceRole::ink, environment));
    p.drawText(QRectF(x, y, width, titleHeight), Qt::AlignHCenter | Qt::TextWordWrap, qs(title));
    y += titleHeight + 6;
    p.setFont(messageFont);
    p.setPen(role(VellSurfaceRole::secondary, environment));
    p.drawText(QRectF(x, y, width, messageHeight), Qt::AlignHCenter | Qt::TextWordWrap,
               qs(message));
    p.restore();
}

double emptyRowHeight(double width, const std::string& title, const std::string& message) {
    return 20 + wrappedHeight(designFont(13), width, title) + 4 +
           wrappedHeight(designFont(11), width, message) + 20;
}

void paintEmptyRow(QPainter& p, const QRectF& rect, const std::string& title,
                   const std::string& message, const DesignEnvironment& environment) {
    const QFont titleFont = designFont(13);
    const QFont messageFont = designFont(11);
    const double titleHeight = wrappedHeight(titleFont, rect.width(), title);
    const double messageHeight = wrappedHeight(messageFont, rect.width(), message);
    p.save();
    p.setFont(titleFont);
    p.setPen(role(VellSurfaceRole::secondary, environment));
    p.drawText(QRectF(rect.left(), rect.top() + 20, rect.width(), titleHeight),
               Qt::AlignHCenter | Qt::TextWordWrap, qs(title));
    p.setFont(messageFont);
    p.setPen(system(SystemColor::tertiaryLabel, environment));
    p.drawText(QRectF(rect.left(), rect.top() + 20 + titleHeight + 4, rect.width(), messageHeight),
               Qt::AlignHCenter | Qt::TextWordWrap, qs(message));
    p.restore();
}

// ---- Rating and progress

void paintRatingBar(QPainter& p, const QRectF& rect, const std::string& label, long long value,
                    long long steps, const DesignEnvironment& environment) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(designFont(13));
    p.setPen(role(VellSurfaceRole::ink, environment));
    p.drawText(rect, Qt::AlignVCenter | Qt::AlignLeft, qs(label));
    const QRectF track(rect.right() - 120, rect.center().y() - 3, 120, 6);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 3, 3);
    p.fillPath(trackPath, system(SystemColor::separator, environment));
    const double fill = ratingFill(value, steps);
    if (fill > 0) {
        QPainterPath filled;
        filled.addRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * fill, track.height())),
                              3, 3);
        p.fillPath(filled, system(SystemColor::secondaryLabel, environment));
    }
    p.restore();
}

void paintProgressLine(QPainter& p, const QRectF& rect, std::optional<double> fraction,
                       const std::string& message, const std::optional<std::string>& detail,
                       const DesignEnvironment& environment, double time) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect.left(), rect.top(), rect.width(), 6);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 3, 3);
    p.fillPath(trackPath, system(SystemColor::separator, environment));
    const QColor accent = toQColor(ProductPalette::of(VellProduct::dictation).b);
    p.setClipPath(trackPath);
    if (fraction) {
        // Handed over unchanged; the bar itself cannot draw outside its track.
        const double f = std::clamp(*fraction, 0.0, 1.0);
        p.fillRect(QRectF(track.topLeft(), QSizeF(track.width() * f, track.height())), accent);
    } else {
        // An indeterminate bar: a third of the track sweeping across once a second.
        const double phase = std::fmod(time, 1.0);
        const double w = track.width() / 3;
        p.fillRect(
            QRectF(track.left() - w + phase * (track.width() + w), track.top(), w, track.height()),
            accent);
    }
    p.setClipping(false);
    const QFont font = designFont(11);
    const double y = track.bottom() + 8;
    p.setFont(font);
    p.setPen(system(SystemColor::secondaryLabel, environment));
    p.drawText(QRectF(rect.left(), y, rect.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
               qs(message));
    if (detail) {
        p.setPen(system(SystemColor::tertiaryLabel, environment));
        const QFontMetricsF metrics(font);
        drawTabular(p, QPointF(rect.right(), y + (16 - metrics.height()) / 2 + metrics.ascent()),
                    qs(*detail), true);
    }
    p.restore();
}

// ---- Insights

namespace {
constexpr double chartWidth = 168;
constexpr double columnSpacing = 24;

QFont numberFont(AppTheme theme, int size) {
    const auto metrics = insightsMetrics(theme);
    return designFont(metrics.numberSizes[std::size_t(size)],
                      theme == AppTheme::orb ? QFont::Light : QFont::DemiBold);
}

std::array<std::pair<long long, const char*>, 3> rowFigures(const InsightsData& data) {
    return {{{data.todayWords, "Words"},
             {data.averageWPM, "Avg. WPM"},
             {data.minutesSpoken, "Minutes"}}};
}

double figuresWidth(const InsightsData& data, AppTheme theme, int size, const std::string& locale) {
    const auto metrics = insightsMetrics(theme);
    const QFontMetricsF numbers(numberFont(theme, size));
    const QFontMetricsF labels(designFont(11));
    double width = 0;
    const auto figures = rowFigures(data);
    for (const auto& [value, label] : figures) {
        const double w = std::max(
            tabularWidth(numberFont(theme, size), qs(groupedInteger(value, {locale, "UTC"}))),
            labels.horizontalAdvance(QString::fromUtf8(label)));
        width += (width > 0 ? metrics.figureSpacing : 0) + w;
    }
    return width;
}
} // namespace

QSizeF insightsRowSize(double width, bool showsTodayHeading, AppTheme theme) {
    const auto metrics = insightsMetrics(theme);
    const double numbers = QFontMetricsF(numberFont(theme, 0)).height();
    const double labels = QFontMetricsF(designFont(11)).height();
    const double figures = (showsTodayHeading ? QFontMetricsF(designFont(13)).height() + 8 : 0) +
                           numbers + metrics.numberLabelSpacing + labels;
    const double chart = metrics.chartHeight + 4 + labels;
    return {width, std::ceil(std::max(figures, chart) + 2 * metrics.verticalPadding)};
}

int insightsNumberSize(double width, const InsightsData& data, AppTheme theme,
                       const std::string& locale) {
    const double available = width - chartWidth - columnSpacing;
    for (int size = 0; size < 3; ++size) {
        if (figuresWidth(data, theme, size, locale) <= available) {
            return size;
        }
    }
    return 2;
}

void paintInsightsRow(QPainter& p, const QRectF& rect, const InsightsData& data,
                      bool showsTodayHeading, const DesignEnvironment& environment,
                      const std::string& locale) {
    const AppTheme theme = environment.theme;
    const auto metrics = insightsMetrics(theme);
    const QRectF inner = rect.adjusted(0, metrics.verticalPadding, 0, -metrics.verticalPadding);
    const int size = insightsNumberSize(rect.width(), data, theme, locale);
    // At the smallest size a row that still does not fit shrinks, down to half, on one line.
    const double available = rect.width() - chartWidth - columnSpacing;
    const double needed = figuresWidth(data, theme, size, locale);
    const double shrink =
        needed > available && available > 0 ? std::max(0.5, available / needed) : 1;
    const QColor ink = theme == AppTheme::orb ? role(VellSurfaceRole::ink, environment)
                                              : system(SystemColor::label, environment);
    const QColor secondary = theme == AppTheme::orb
                                 ? role(VellSurfaceRole::secondary, environment)
                                 : system(SystemColor::secondaryLabel, environment);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Figures, bottom-aligned with the chart column.
    QFont numbers = numberFont(theme, size);
    if (shrink < 1) {
        numbers.setPixelSize(std::max(1, int(numbers.pixelSize() * shrink)));
    }
    // The labels shrink with the numbers, so a figure is never cut in the middle.
    QFont labels = designFont(11);
    if (shrink < 1) {
        labels.setPixelSize(std::max(1, int(labels.pixelSize() * shrink)));
    }
    const double labelHeight = QFontMetricsF(labels).height();
    const double numberHeight = QFontMetricsF(numbers).height();
    double x = inner.left();
    const double labelTop = inner.bottom() - labelHeight;
    const double numberTop = labelTop - metrics.numberLabelSpacing - numberHeight;
    if (showsTodayHeading) {
        p.setFont(designFont(13, QFont::DemiBold));
        p.setPen(ink);
        p.drawText(QPointF(x, inner.top() + QFontMetricsF(p.font()).ascent()), "Today");
    }
    const auto figures = rowFigures(data);
    // The figures keep to the width the chart leaves them.
    p.save();
    p.setClipRect(QRectF(inner.left(), rect.top(), std::max(0.0, available), rect.height()));
    for (const auto& [value, label] : figures) {
        const QString number = qs(groupedInteger(value, {locale, "UTC"}));
        p.setFont(numbers);
        p.setPen(ink);
        drawTabular(p, QPointF(x, numberTop + QFontMetricsF(numbers).ascent()), number);
        p.setFont(labels);
        p.setPen(secondary);
        p.drawText(QRectF(x, labelTop, 400, labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(label));
        x += std::max(tabularWidth(numbers, number),
                      QFontMetricsF(labels).horizontalAdvance(QString::fromUtf8(label))) +
             metrics.figureSpacing * shrink;
    }
    p.restore();
    // Chart column: bars over the caption, at the trailing end.
    const QRectF chart(inner.right() - chartWidth, labelTop - 4 - metrics.chartHeight, chartWidth,
                       metrics.chartHeight);
    const std::size_t count = data.days.size();
    if (count > 0) {
        const double slot = chartWidth / double(count);
        const double barWidth = slot * 0.6;
        for (std::size_t i = 0; i < count; ++i) {
            const auto [words, isToday] = data.days[i];
            const double value = double(insightsBarHeightValue(words, data.chartMaximum));
            const double h = chart.height() * std::min(1.0, value / double(data.chartMaximum));
            const QRectF bar(chart.left() + slot * double(i) + (slot - barWidth) / 2,
                             chart.bottom() - h, barWidth, h);
            const BarPaint paint =
                insightsBarPaint(DictationDayActivity{Date(0), words, isToday}, environment);
            QPainterPath path;
            path.addRoundedRect(bar, metrics.barRadius, metrics.barRadius);
            if (paint.gradientBottom) {
                QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
                gradient.setColorAt(0, toQColor(paint.color));
                gradient.setColorAt(1, toQColor(*paint.gradientBottom));
                p.fillPath(path, gradient);
            } else {
                p.fillPath(path, toQColor(paint.color));
            }
        }
    }
    p.setFont(labels);
    p.setPen(secondary);
    p.drawText(QRectF(chart.left(), labelTop, chartWidth, labelHeight),
               (metrics.captionTrailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
               QStringLiteral("Last 7 days"));
    p.restore();
}

} // namespace vell::design
