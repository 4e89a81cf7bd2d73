#pragma once
// The chooser: a bordered button showing the current choice that opens a panel below it, the
// options on the left and the caller's detail pane on the right. Unavailable options can be
// looked at but not chosen. Identifiers are texts. Main thread.

#include "VellDesign/Chooser/Chooser.hpp"
#include "VellDesign/Theme/Theme.hpp"

#include <QFrame>
#include <QPushButton>

#include <functional>
#include <memory>

class QListWidget;
class QListWidgetItem;
class QHBoxLayout;

namespace vell::design {

class ChooserWidget final : public QPushButton {
public:
    using Option = ChooserOption<std::string>;
    // `detail` builds the pane for one option (the widget takes ownership).
    ChooserWidget(QString label, double listWidth, QString placeholder, std::vector<Option> options,
                  std::function<std::string()> selection,
                  std::function<void(const std::string&)> select,
                  std::function<QWidget*(const Option&)> detail, DesignEnvironment environment = {},
                  QWidget* parent = nullptr);
    ~ChooserWidget() override;

    const ChooserState<std::string>& state() const { return state_; }
    QFrame* panel() const { return panel_; }
    QListWidget* list() const { return list_; }
    // The option whose detail is shown; none when the pane is empty.
    const Option* shownDetail() const { return shownDetail_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggle();
    void buildPanel();
    void showDetail();
    void syncWithState();

    ChooserState<std::string> state_;
    double listWidth_;
    DesignEnvironment environment_;
    std::function<QWidget*(const Option&)> detail_;
    QFrame* panel_ = nullptr;
    QListWidget* list_ = nullptr;
    QHBoxLayout* panelLayout_ = nullptr;
    QWidget* detailPane_ = nullptr;
    const Option* shownDetail_ = nullptr;
};

} // namespace vell::design
