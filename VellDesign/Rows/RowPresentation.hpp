#pragma once
// What the list rows show and offer: titles, metadata lines, menu items with their enabled
// states, and what each item hands to the screen. The rows own no data: the screen passes the
// record and one action per item, and the widgets only draw these values. Pure; main thread.

#include "VellDesign/Rows/RowTexts.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell {
class NoteDocument;
struct DictationHistoryRow;
struct DictionaryTerm;
struct Snippet;
struct NoteSummaryTemplate;
} // namespace vell

namespace vell::design {

// One entry of a row's actions menu or context menu.
struct MenuItem {
    enum class Kind { action, divider, submenu };
    Kind kind = Kind::action;
    std::string title;
    bool enabled = true;
    bool destructive = false;
    std::function<void()> perform;
    std::vector<MenuItem> children;

    static MenuItem divider() { return {Kind::divider, {}, true, false, {}, {}}; }
};
// The menu's shape for tests and accessibility: titles, "-" for a divider, "Title>" for a
// submenu, "(Title)" when disabled.
std::vector<std::string> menuOutline(const std::vector<MenuItem>& items);

// The actions a note row hands back to its screen; an absent one removes or disables its items.
struct NoteRowActions {
    std::function<void()> open;
    std::function<void()> showNoteFolder;
    std::function<void()> showInFinder;
    std::function<void(const std::string&)> copyText;
    std::function<void()> copyNotes;
    std::function<void(const NoteSummaryTemplate&)> summarize;
    std::function<void()> remove;
};

struct NoteRowInput {
    const NoteDocument* note = nullptr;
    std::optional<double> duration;
    bool isProcessing = false;
    bool isCapturing = false;
    std::optional<std::string> failure;
};

class NoteRowPresentation {
public:
    NoteRowPresentation(NoteRowInput input, NoteRowActions actions, TextLocale locale = {});

    // The trimmed title; "Untitled note" for an empty title or the placeholders "Voice note"
    // and "Meeting note" (exact match).
    std::string displayTitle() const;
    // The note's last change and, with a duration, " · m:ss".
    std::string metadata() const;
    // 1 processing, 2 needs attention, 0 idle.
    int statusValue() const;
    bool showsProgress() const { return input_.isProcessing; }
    bool showsNeedsAttention() const { return !input_.isProcessing && input_.failure.has_value(); }
    std::vector<MenuItem> actionsMenu() const;
    std::vector<MenuItem> contextMenu() const;
    // The Delete command and the accessibility action "Delete"; nothing while capturing.
    void deleteCommand() const;

private:
    std::vector<MenuItem> copyItems() const;
    std::vector<MenuItem> summarizeMenu() const;
    std::vector<MenuItem> finderItems() const;
    void copyNotes() const;

    NoteRowInput input_;
    NoteRowActions actions_;
    TextLocale locale_;
};

std::string noteDisplayTitle(const std::string& title);

// The transcript row's state: collapsed or expanded, and its menus.
class TranscriptRowPresentation {
public:
    TranscriptRowPresentation(const DictationHistoryRow& row, bool canExpand,
                              std::function<void()> copy, std::function<void()> remove,
                              TextLocale locale = {});
    bool expanded() const { return expanded_; }
    void toggleExpansion() { expanded_ = !expanded_; }
    // 3 lines while collapsed; 0 means unlimited.
    int lineLimit() const { return expanded_ ? 0 : 3; }
    std::string timeText() const;
    // "12 words, 3.5 seconds".
    std::string accessibilityValue() const;
    std::vector<MenuItem> actionsMenu();
    std::vector<MenuItem> contextMenu();
    void deleteCommand() const { remove_(); }

private:
    std::optional<MenuItem> expansionItem();

    const DictationHistoryRow& row_;
    bool canExpand_;
    std::function<void()> copy_;
    std::function<void()> remove_;
    TextLocale locale_;
    bool expanded_ = false;
};

// The term and snippet rows: an edit button, a remove button and a two-item context menu.
struct EditRemoveRow {
    std::string editAccessibilityLabel;
    std::optional<std::string> editAccessibilityValue;
    std::string removeLabel;
    std::vector<MenuItem> contextMenu(std::function<void()> edit,
                                      std::function<void()> remove) const;
};
EditRemoveRow termRow(const DictionaryTerm& term);
EditRemoveRow snippetRow(const Snippet& snippet);
// The expansion on one line: split at every line break, empty pieces dropped, joined by spaces.
std::string snippetPreview(const std::string& expansion);
// The preview, or its first 120 characters and "…".
std::string snippetSpokenPreview(const std::string& expansion);
// The trigger between typographic quotes.
std::string snippetQuotedTrigger(const std::string& trigger);

} // namespace vell::design
