#pragma once
// Thin widgets over the painted list components: card rows, placeholders, readouts and the
// insights row, each one accessibility element with a plain label where it shows one fact.
// Main thread.

#include "VellDesign/GroupedCard/GroupedCard.hpp"
#include "VellDesign/Painting/Painting.hpp"
#include "VellDesign/Rows/RowTexts.hpp"
#include "VellDesign/Theme/Theme.hpp"

#include <QWidget>

#include <optional>
#include <string>

namespace vell {
class DictationDashboardMetrics;
}

namespace vell::design {

// Dresses a row as part of a rounded card: insets 9/14, the card slice behind it, the separator.
class GroupedCardRow final : public QWidget {
public:
    GroupedCardRow(QWidget* content, GroupedCardPosition position,
                   DesignEnvironment environment = {}, QWidget* parent = nullptr);
    void setPosition(GroupedCardPosition position);
    GroupedCardPosition position() const { return position_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    GroupedCardPosition position_;
    DesignEnvironment environment_;
};

class EmptyStateWidget final : public QWidget {
public:
    EmptyStateWidget(std::string title, std::string symbol, std::string message,
                     DesignEnvironment environment = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {320, 200}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string title_, symbol_, message_;
    DesignEnvironment environment_;
};

class EmptyRowWidget final : public QWidget {
public:
    EmptyRowWidget(std::string title, std::string message, DesignEnvironment environment = {},
                   QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {280, heightForWidth(280)}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string title_, message_;
    DesignEnvironment environment_;
};

class BadgeWidget final : public QWidget {
public:
    BadgeWidget(std::string text, BadgeTone tone, DesignEnvironment environment = {},
                QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string text_;
    BadgeTone tone_;
    DesignEnvironment environment_;
};

class StatusLineWidget final : public QWidget {
public:
    StatusLineWidget(std::string text, std::string symbol, BadgeTone tone,
                     DesignEnvironment environment = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string text_, symbol_;
    BadgeTone tone_;
    DesignEnvironment environment_;
};

class RatingBarWidget final : public QWidget {
public:
    RatingBarWidget(std::string label, long long value, long long steps,
                    DesignEnvironment environment = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {240, 20}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string label_;
    long long value_, steps_;
    DesignEnvironment environment_;
};

// What the insights row shows of the dashboard figures, with each day named for `locale`.
InsightsData insightsData(const DictationDashboardMetrics& metrics, const TextLocale& locale);

class InsightsRowWidget final : public QWidget {
public:
    InsightsRowWidget(InsightsData data, bool showsTodayHeading, DesignEnvironment environment = {},
                      std::string locale = "en_US", QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The figures and the chart as accessibility speaks them.
    QWidget* figure(int index) const { return figures_[std::size_t(index)]; }
    QWidget* chart() const { return chart_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    InsightsData data_;
    bool showsTodayHeading_;
    DesignEnvironment environment_;
    std::string locale_;
    std::vector<QWidget*> figures_;
    QWidget* chart_;
};

// Asks the application to quit at the next pass of the event loop, by the ordinary quit path.
void requestApplicationTermination();

} // namespace vell::design
