#pragma once
// A toolbar search field that rests 30 points wide and widens while it is used; `isShown`
// reports whether the search is open. The application-wide find request opens the search of the
// active window only. Main thread.

#include "VellDesign/Motion/Motion.hpp"
#include "VellDesign/Search/CollapsibleSearchState.hpp"

#include <QLineEdit>
#include <QObject>
#include <QTimer>

#include <functional>

namespace vell::design {

// The "VellFocusSearch" request, posted by the main menu's Find command.
class SearchFocusRequests final : public QObject {
    Q_OBJECT
public:
    static SearchFocusRequests& instance();
    void post() { emit focusSearch(); }

signals:
    void focusSearch();
};

class CollapsibleSearchField final : public QLineEdit {
public:
    CollapsibleSearchField(const QString& prompt, std::function<void(bool)> isShownChanged,
                           QWidget* parent = nullptr);
    ~CollapsibleSearchField() override;
    bool isShown() const { return state_.isShown(); }
    // The field's width as laid out now (it eases between compact and open).
    double currentWidth() const;
    static constexpr double openWidth = 220;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Compact and empty, the field is a magnifying glass: its prompt would not fit.
    void paintEvent(QPaintEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isCompact() const;
    QString prompt_;
    CollapsibleSearchState::Field field() const;
    void open();
    void animateWidth(double target);
    void tick();

    CollapsibleSearchState state_;
    Transition width_;
    QTimer ticks_;
};

} // namespace vell::design
