#pragma once

// The Snippets page: the user's snippets with search, the explanatory banner until it is
// closed (remembered in the settings store), the add and edit sheet, and removal after a
// confirmation. A save keeps the sheet open until the store has written; a failure is shown in
// the sheet. Main thread.

#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/Dictation/DictationScreensModel.hpp"
#include "VellMac/Dictation/DictationWidgetKit.hpp"
#include "VellMac/Dictation/LibraryPresentation.hpp"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;

namespace vell::design {
class CollapsibleSearchField;
}

namespace vell {

class SettingsStore;

// The add and edit sheet of a snippet: the phrase, the text, validation while typing, and the
// error of a failed save. Its presenter closes it.
class SnippetSheet final : public QDialog {
public:
    using Save =
        std::function<void(std::string trigger, std::string expansion, StoreCompletion done)>;
    SnippetSheet(SnippetSheetMode mode, std::vector<Snippet> existingSnippets, Save onSave,
                 std::function<void()> onCancel, const design::DesignEnvironment& environment,
                 QWidget* parent = nullptr);

    const SnippetSheetMode& mode() const { return mode_; }
    void setExistingSnippets(std::vector<Snippet> snippets);
    void save();
    bool isSaving() const { return saving_; }

    QLineEdit* triggerField() const { return trigger_; }
    QPlainTextEdit* expansionField() const { return expansion_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The message under the phrase (validation first, else the save error); empty for none.
    QString message() const;

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    SnippetValidation validation() const;

    SnippetSheetMode mode_;
    std::vector<Snippet> existing_;
    Save onSave_;
    std::function<void()> onCancel_;
    std::optional<std::string> saveError_;
    bool saving_ = false;
    QString message_;
    QLineEdit* trigger_;
    QPlainTextEdit* expansion_;
    QLabel* hint_;
    dictation_ui::SymbolLabel* messageLabel_;
    QPushButton* cancel_;
    QPushButton* save_;
};

// The banner that explains snippets, with its add and close buttons.
class SnippetsBanner final : public QWidget {
public:
    SnippetsBanner(std::function<void()> add, std::function<void()> dismiss,
                   const design::DesignEnvironment& environment, QWidget* parent = nullptr);
    QPushButton* addButton() const { return add_; }
    QAbstractButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    design::DesignEnvironment environment_;
    QPushButton* add_;
    QAbstractButton* close_;
};

class SnippetsPage final : public dictation_ui::PageFrame {
public:
    // `defaults` keeps the banner's closed state.
    SnippetsPage(DictationScreensModel& model, SettingsStore& defaults,
                 const design::DesignEnvironment& environment, QWidget* parent = nullptr);

    design::CollapsibleSearchField* searchField() const { return search_; }
    QPushButton* addButton() const { return add_; }
    SnippetsBanner* banner() const { return banner_; }
    SnippetSheet* sheet() const { return sheet_; }
    QMessageBox* removalConfirmation() const { return removal_; }
    std::vector<QWidget*> snippetRows() const { return rows_; }

    void showSheet(SnippetSheetMode mode);
    void requestRemoval(const Snippet& snippet);

private:
    void rebuild();
    void closeSheet();
    void dismissBanner();

    DictationScreensModel& model_;
    SettingsStore& defaults_;
    std::string searchText_;
    bool bannerDismissed_;
    std::optional<Snippet> pendingDeletion_;
    design::CollapsibleSearchField* search_;
    QPushButton* add_;
    SnippetsBanner* banner_ = nullptr;
    SnippetSheet* sheet_ = nullptr;
    QMessageBox* removal_ = nullptr;
    std::vector<QWidget*> rows_;
};

} // namespace vell
