#pragma once
// The list rows and their trailing controls as thin widgets over the row presentations: they
// hold the transient state (hover, focus, expansion, copy confirmation), take input and build
// their menus from the presentation's items. Main thread.

#include "VellDesign/Rows/RowActions.hpp"
#include "VellDesign/Rows/RowPresentation.hpp"
#include "VellDesign/Theme/Theme.hpp"

#include <QAbstractButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QMenu;

namespace vell::design {

// A menu of MenuItem entries; actions run the items' closures.
void fillMenu(QMenu& menu, const std::vector<MenuItem>& items);

// "More actions": a borderless button that opens the row's menu, almost transparent until
// revealed but always in its place and in the focus chain.
class RowActionsMenuButton final : public QToolButton {
public:
    RowActionsMenuButton(std::function<std::vector<MenuItem>()> items, QWidget* parent = nullptr);
    void setRevealed(bool revealed);
    void setColorScheme(ColorScheme scheme) { scheme_ = scheme; }

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    std::function<std::vector<MenuItem>()> items_;
    bool revealed_ = false;
    ColorScheme scheme_ = ColorScheme::light;
};

// The copy button: a click copies and shows a checkmark for 1.2 s after the last click.
class RowCopyButton final : public QAbstractButton {
public:
    RowCopyButton(std::function<void()> action, Scheduler& scheduler, QWidget* parent = nullptr);
    void setRevealed(bool revealed);
    void setColorScheme(ColorScheme scheme) { scheme_ = scheme; }
    const CopyConfirmation& confirmation() const { return confirmation_; }
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void refresh();
    CopyConfirmation confirmation_;
    bool revealed_ = false;
    ColorScheme scheme_ = ColorScheme::light;
};

// "minus.circle": always visible; its tooltip and accessible name are the caller's text.
class RowRemoveButton final : public QToolButton {
public:
    RowRemoveButton(const QString& label, std::function<void()> action, QWidget* parent = nullptr);
    void setColorScheme(ColorScheme scheme) { scheme_ = scheme; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ColorScheme scheme_ = ColorScheme::light;
};

// Common frame of the rows: hover tracking, the Delete key, and the context menu.
class RowWidgetBase : public QWidget {
public:
    explicit RowWidgetBase(QWidget* parent = nullptr);
    virtual std::vector<MenuItem> contextMenuItems() = 0;
    bool isHovered() const { return hovered_; }

protected:
    virtual void deleteCommand() = 0;
    virtual void revealChanged() {}
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool hovered_ = false;
};

class TranscriptRowWidget final : public RowWidgetBase {
public:
    TranscriptRowWidget(const DictationHistoryRow& row, bool canExpand, std::function<void()> copy,
                        std::function<void()> remove, DesignEnvironment environment = {},
                        TextLocale locale = TextLocale::current(),
                        Scheduler& scheduler = applicationScheduler(), QWidget* parent = nullptr);
    ~TranscriptRowWidget() override;
    std::vector<MenuItem> contextMenuItems() override;
    std::vector<MenuItem> actionsMenuItems();
    bool controlsRevealed() const;
    bool isExpanded() const;
    RowCopyButton* copyButton() const { return copy_; }
    RowActionsMenuButton* actionsButton() const { return actions_; }

protected:
    void deleteCommand() override;
    void revealChanged() override;

private:
    void applyExpansion();
    void stepExpansion();
    std::unique_ptr<TranscriptRowPresentation> presentation_;
    DesignEnvironment environment_;
    Scheduler& scheduler_;
    // The text's height limit, easing between three lines and the full text.
    Transition height_;
    QTimer* frames_;
    bool shown_ = false;
    QLabel* text_;
    RowCopyButton* copy_;
    RowActionsMenuButton* actions_;
};

class NoteRowWidget final : public RowWidgetBase {
public:
    NoteRowWidget(const NoteDocument& note, NoteRowInput input, NoteRowActions actions,
                  DesignEnvironment environment = {}, TextLocale locale = TextLocale::current(),
                  QWidget* parent = nullptr);
    ~NoteRowWidget() override;
    std::vector<MenuItem> contextMenuItems() override;
    QAbstractButton* mainButton() const { return main_; }
    RowActionsMenuButton* actionsButton() const { return actions_; }

protected:
    void deleteCommand() override;
    void revealChanged() override;
    void paintEvent(QPaintEvent*) override;

private:
    DesignEnvironment environment_;
    std::unique_ptr<NoteRowPresentation> presentation_;
    QAbstractButton* main_;
    RowActionsMenuButton* actions_;
};

// The term and snippet rows: an edit button and a remove button.
class EditRemoveRowWidget final : public RowWidgetBase {
public:
    EditRemoveRowWidget(const DictionaryTerm& term, std::function<void()> edit,
                        std::function<void()> remove, TextLocale locale = TextLocale::current(),
                        DesignEnvironment environment = {}, QWidget* parent = nullptr);
    EditRemoveRowWidget(const Snippet& snippet, std::function<void()> edit,
                        std::function<void()> remove, DesignEnvironment environment = {},
                        QWidget* parent = nullptr);
    std::vector<MenuItem> contextMenuItems() override;
    QAbstractButton* editButton() const { return edit_; }
    RowRemoveButton* removeButton() const { return removeButton_; }

protected:
    void deleteCommand() override { remove_(); }

private:
    void build(const EditRemoveRow& row, const QString& primary, const QString& secondary,
               bool secondaryIsPreview, const DesignEnvironment& environment);
    EditRemoveRow row_;
    std::function<void()> edit_action_;
    std::function<void()> remove_;
    QAbstractButton* edit_ = nullptr;
    RowRemoveButton* removeButton_ = nullptr;
};

} // namespace vell::design
