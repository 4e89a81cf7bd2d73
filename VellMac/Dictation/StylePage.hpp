#pragma once

// The Writing-style page: whether styles can be used now (language and writing model), the
// default style as cards (orb theme) or a compact chooser (classic), and the applications with
// a style of their own, added from this desktop's applications. The default style changes only
// through the model, which refuses an unusable one. Main thread.

#include "VellDesign/Applications/ApplicationCatalog.hpp"
#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/Dictation/DictationWidgetKit.hpp"
#include "VellMac/Dictation/StylePresentation.hpp"

#include <QAbstractButton>

#include <functional>
#include <vector>

class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vell::design {
class ChooserWidget;
}

namespace vell {

class AppSettings;
class DictationScreensModel;

// One style card: title, description, sample; highlighted when selected, dimmed when
// unavailable. A button to accessibility.
class StyleCard final : public QAbstractButton {
public:
    StyleCard(StyleOption option, bool isSelected, bool showsFocus,
              const design::DesignEnvironment& environment, QWidget* parent = nullptr);
    const StyleOption& option() const { return option_; }
    bool isSelected() const { return isSelected_; }
    bool showsFocus() const { return showsFocus_; }
    void setState(bool isSelected, bool showsFocus);
    QSize sizeHint() const override { return {180, 162}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    StyleOption option_;
    bool isSelected_;
    bool showsFocus_;
    design::DesignEnvironment environment_;
};

// The cards in rows of as many columns as fit; arrow keys move the selection.
class StyleCardGrid final : public QWidget {
public:
    StyleCardGrid(std::vector<StyleOption> options, std::function<DictationStyle()> selection,
                  std::function<void(DictationStyle)> select,
                  const design::DesignEnvironment& environment, QWidget* parent = nullptr);
    void setOptions(std::vector<StyleOption> options);
    // Re-reads the selection (after the model stored, or refused, a choice).
    void refresh();
    int columnCount() const { return columnCount_; }
    const std::vector<StyleCard*>& cards() const { return cards_; }
    // Rows of cards as laid out: each row's styles.
    std::vector<std::vector<DictationStyle>> rows() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void rebuild();
    // Marks the selected card (and its focus ring) without rebuilding the cards.
    void applyState();
    void choose(const StyleOption& option);

    std::vector<StyleOption> options_;
    std::function<DictationStyle()> selection_;
    std::function<void(DictationStyle)> select_;
    design::DesignEnvironment environment_;
    int columnCount_ = 3;
    bool isFocused_ = false;
    std::vector<StyleCard*> cards_;
};

// What a style chooser shows beside its list: title, description, reason, example, cost.
QWidget* styleDetail(DictationStyle style, const std::optional<std::string>& unavailableReason,
                     const design::DesignEnvironment& environment);

class StylePage final : public dictation_ui::PageFrame {
public:
    // `openWritingModels` opens the settings window where the writing model is managed.
    StylePage(DictationScreensModel& model, const design::ApplicationCatalog& catalog,
              std::function<void()> openWritingModels, const design::DesignEnvironment& environment,
              QWidget* parent = nullptr);

    QToolButton* addAppButton() const { return addApp_; }
    QMenu* addAppMenu() const { return addAppMenu_; }
    StyleCardGrid* cardGrid() const { return grid_; }
    design::ChooserWidget* defaultStyleChooser() const { return defaultChooser_; }
    QPushButton* openModelsButton() const { return openModels_; }
    const std::vector<StyleApplicationRow>& applicationRows() const { return appRows_; }
    // The chooser and remove button of the application row with `bundleIdentifier`.
    design::ChooserWidget* applicationChooser(const std::string& bundleIdentifier) const;
    QAbstractButton* applicationRemoveButton(const std::string& bundleIdentifier) const;

    // The application actions of the "Add App" menu and the rows.
    void add(const design::ApplicationPresentation& application);
    void commit(DictationStyle style, const StyleApplicationRow& row);
    void remove(const StyleApplicationRow& row);
    // Re-reads the stored rules' applications and this desktop's applications.
    void refreshApplications();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void fillAddAppMenu();
    QWidget* applicationRow(const StyleApplicationRow& row, const StylePageState& state);
    design::ChooserWidget* stylePicker(const QString& label, const StylePageState& state,
                                       std::function<DictationStyle()> selection,
                                       std::function<void(DictationStyle)> select);

    DictationScreensModel& model_;
    AppSettings& settings_;
    const design::ApplicationCatalog& catalog_;
    std::function<void()> openWritingModels_;
    AppStylesState apps_;
    std::vector<AppDictationStyleOverride> lastRules_;
    std::vector<StyleApplicationRow> appRows_;
    QToolButton* addApp_;
    QMenu* addAppMenu_;
    StyleCardGrid* grid_ = nullptr;
    design::ChooserWidget* defaultChooser_ = nullptr;
    QPushButton* openModels_ = nullptr;
    std::map<std::string, std::pair<design::ChooserWidget*, QAbstractButton*>> rowControls_;
    std::vector<StyleOption> gridOptions_;
    QVBoxLayout* availabilityLayout_ = nullptr;
    QVBoxLayout* defaultLayout_ = nullptr;
    QVBoxLayout* appsLayout_ = nullptr;
};

} // namespace vell
