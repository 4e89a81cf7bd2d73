#pragma once

// The pieces the dictation pages are built from: a page with its title row and scrolling
// content on the page background, section headers, grouped cards, message labels with a
// symbol, and the removal confirmation. Thin over the design components. Main thread.

#include "VellDesign/Theme/Theme.hpp"

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QHBoxLayout;
class QLayout;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;

namespace vell {
class DictationScreensModel;
}

namespace vell::dictation_ui {

// Runs `refresh` from the event loop once after a burst of changes of the model, while `owner`
// lives.
void observeModel(DictationScreensModel& model, QObject* owner, std::function<void()> refresh);

QString qs(std::string_view text);
QColor roleColor(design::VellSurfaceRole role, const design::DesignEnvironment& environment);
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color,
                  QWidget* parent = nullptr);
// Gives a window or page the page background and the palette of the environment's scheme, so
// the plain controls inside read on it.
void applyEnvironmentPalette(QWidget* widget, const design::DesignEnvironment& environment);

// A symbol image from the design's table, drawn in one colour.
class SymbolIcon final : public QWidget {
public:
    SymbolIcon(std::string symbol, QColor color, int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }
    void setSymbol(std::string symbol, QColor color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    QColor color_;
    int size_;
};

// The symbol and a text beside it: one accessibility element reading the text.
class SymbolLabel final : public QWidget {
public:
    SymbolLabel(std::string symbol, const QString& text, const QFont& font, const QColor& color,
                QWidget* parent = nullptr);
    QLabel* label() const { return label_; }
    void setText(const QString& text);

private:
    SymbolIcon* icon_;
    QLabel* label_;
};

// A toolbar icon of a design symbol in `color`.
QIcon symbolIcon(std::string_view symbol, const QColor& color);

// Rows in one rounded card, each dressed by its position.
QWidget* groupedCard(const std::vector<QWidget*>& rows,
                     const design::DesignEnvironment& environment, QWidget* parent = nullptr);
QLabel* sectionHeader(const QString& text, const design::DesignEnvironment& environment,
                      QWidget* parent = nullptr);
QLabel* sectionFooter(const QString& text, const design::DesignEnvironment& environment,
                      QWidget* parent = nullptr);
// A message row: the "exclamationmark.circle" symbol and the text, secondary.
QWidget* messageRow(const QString& text, const design::DesignEnvironment& environment,
                    QWidget* parent = nullptr);

// A page: the title row (title, then the caller's toolbar items at the trailing side) over a
// scrolling column on the page background.
class PageFrame : public QWidget {
public:
    PageFrame(const QString& title, const design::DesignEnvironment& environment,
              QWidget* parent = nullptr);
    QHBoxLayout* titleRow() const { return titleRow_; }
    QHBoxLayout* toolbar() const { return toolbar_; }
    // The scrolling column; `clearContent` empties it before a rebuild.
    QVBoxLayout* content() const { return content_; }
    void clearContent();
    QScrollArea* scrollArea() const { return scroll_; }
    const design::DesignEnvironment& environment() const { return environment_; }

protected:
    design::DesignEnvironment environment_;

private:
    QHBoxLayout* titleRow_;
    QHBoxLayout* toolbar_;
    QScrollArea* scroll_;
    QVBoxLayout* content_;
};

// Removes and deletes every item of `layout` (widgets later, from the event loop).
void clearLayout(QLayout* layout);

// The confirmation before a removal: a title always shown, a message, a destructive button and
// "Cancel". `confirmed` runs for the destructive button; `finished` runs however it closes.
QMessageBox* removalDialog(QWidget* parent, const QString& title, const QString& message,
                           const QString& destructiveTitle, std::function<void()> confirmed,
                           std::function<void()> finished);

} // namespace vell::dictation_ui
