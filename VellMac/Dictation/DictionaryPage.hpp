#pragma once

// The Dictionary page: the user's terms with search, the add and edit sheet, and removal after
// a confirmation. It reads the model's term lists and failure message and calls its operations;
// a save keeps the sheet open until the store has written, so a failed write leaves the typed
// spelling in the sheet with the error under it. Main thread.

#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/Dictation/DictationWidgetKit.hpp"
#include "VellMac/Dictation/LibraryPresentation.hpp"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QMessageBox;
class QPushButton;

namespace vell::design {
class CollapsibleSearchField;
}

namespace vell {

class DictationScreensModel;

// The add and edit sheet of a dictionary term. It validates while the user types and hands the
// trimmed spelling to `onSave`; its presenter closes it.
class DictionaryTermSheet final : public QDialog {
public:
    DictionaryTermSheet(DictionaryTermSheetMode mode, std::vector<DictionaryTerm> existingTerms,
                        const std::string& initialText, std::function<void(std::string)> onSave,
                        std::function<void()> onCancel,
                        const design::DesignEnvironment& environment, QWidget* parent = nullptr);

    const DictionaryTermSheetMode& mode() const { return mode_; }
    void setExistingTerms(std::vector<DictionaryTerm> terms);
    // While a save runs the default button waits; a failed save shows its error.
    void setSaving(bool saving);
    void setSaveError(std::optional<std::string> error);

    QLineEdit* field() const { return field_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The line under the field: the duplicate notice or the save error; empty while hidden.
    QString noticeText() const;
    bool noticeIsVisible() const;
    void save();

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    DictionaryTermSheetMode mode_;
    std::vector<DictionaryTerm> existingTerms_;
    std::function<void(std::string)> onSave_;
    std::function<void()> onCancel_;
    design::DesignEnvironment environment_;
    std::optional<std::string> saveError_;
    bool saving_ = false;
    QLineEdit* field_;
    dictation_ui::SymbolLabel* notice_;
    QPushButton* cancel_;
    QPushButton* save_;
};

class DictionaryPage final : public dictation_ui::PageFrame {
public:
    DictionaryPage(DictationScreensModel& model, const design::DesignEnvironment& environment,
                   QWidget* parent = nullptr);

    design::CollapsibleSearchField* searchField() const { return search_; }
    QPushButton* addButton() const { return add_; }
    DictionaryTermSheet* sheet() const { return sheet_; }
    QMessageBox* removalConfirmation() const { return removal_; }
    // The term rows on screen, in order.
    std::vector<QWidget*> termRows() const { return rows_; }

    void showSheet(DictionaryTermSheetMode mode);
    void requestRemoval(const DictionaryTerm& term);

private:
    void rebuild();
    void closeSheet();
    void saveFromSheet(std::string spelling);

    DictationScreensModel& model_;
    std::string searchText_;
    std::optional<DictionaryTerm> pendingDeletion_;
    design::CollapsibleSearchField* search_;
    QPushButton* add_;
    DictionaryTermSheet* sheet_ = nullptr;
    QMessageBox* removal_ = nullptr;
    std::vector<QWidget*> rows_;
};

} // namespace vell
