#include "VellDesign/Rows/RowPresentation.hpp"

#include "VellCore/Dictation/Snippet.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Notes/NoteMarkdown.hpp"
#include "VellCore/Notes/NoteSummaryTemplate.hpp"
#include "VellCore/Records/DictionaryTerm.hpp"
#include "VellCore/Records/HistoryPage.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Whitespace.hpp"

namespace vell::design {

namespace {
MenuItem item(std::string title, std::function<void()> perform, bool enabled = true,
              bool destructive = false) {
    return {MenuItem::Kind::action, std::move(title), enabled, destructive, std::move(perform), {}};
}

void append(std::vector<MenuItem>& to, std::vector<MenuItem> more) {
    for (auto& entry : more) {
        to.push_back(std::move(entry));
    }
}
} // namespace

std::vector<std::string> menuOutline(const std::vector<MenuItem>& items) {
    std::vector<std::string> outline;
    for (const auto& entry : items) {
        std::string text = entry.kind == MenuItem::Kind::divider ? "-" : entry.title;
        if (entry.kind == MenuItem::Kind::submenu) {
            text += ">";
        }
        outline.push_back(entry.enabled ? text : "(" + text + ")");
    }
    return outline;
}

std::string noteDisplayTitle(const std::string& title) {
    const std::string trimmed(text::trimmingWhitespacesAndNewlines(title));
    if (trimmed.empty() || trimmed == "Voice note" || trimmed == "Meeting note") {
        return "Untitled note";
    }
    return trimmed;
}

NoteRowPresentation::NoteRowPresentation(NoteRowInput input, NoteRowActions actions,
                                         TextLocale locale)
    : input_(std::move(input)), actions_(std::move(actions)), locale_(std::move(locale)) {}

std::string NoteRowPresentation::displayTitle() const {
    return noteDisplayTitle(input_.note->title);
}

std::string NoteRowPresentation::metadata() const {
    std::string line = abbreviatedDateTime(input_.note->updatedAt, locale_);
    if (input_.duration) {
        if (auto length = minutesSeconds(*input_.duration)) {
            line += " · " + *length;
        }
    }
    return line;
}

int NoteRowPresentation::statusValue() const {
    if (input_.isProcessing) {
        return 1;
    }
    return input_.failure ? 2 : 0;
}

void NoteRowPresentation::copyNotes() const {
    if (actions_.copyNotes) {
        actions_.copyNotes();
        return;
    }
    actions_.copyText(NoteMarkdown::notes(input_.note->userNotes(), input_.note->userNotesRTF()));
}

std::vector<MenuItem> NoteRowPresentation::copyItems() const {
    if (!actions_.copyText) {
        return {};
    }
    const NoteDocument& note = *input_.note;
    return {item(
                "Copy Notes", [this] { copyNotes(); }, !note.userNotes().empty()),
            item(
                "Copy Transcript", [this] { actions_.copyText(input_.note->transcript); },
                !note.transcript.empty())};
}

std::vector<MenuItem> NoteRowPresentation::summarizeMenu() const {
    if (!actions_.summarize) {
        return {};
    }
    const NoteDocument& note = *input_.note;
    MenuItem menu{MenuItem::Kind::submenu, "Summarize", true, false, {}, {}};
    menu.enabled = !text::trimmingWhitespacesAndNewlines(note.userNotes()).empty() ||
                   !text::trimmingWhitespacesAndNewlines(note.transcript).empty();
    for (const auto& recipe : NoteSummaryTemplate::builtIn()) {
        menu.children.push_back(
            item(recipe.title, [this, &recipe] { actions_.summarize(recipe); }));
    }
    return {std::move(menu), MenuItem::divider()};
}

std::vector<MenuItem> NoteRowPresentation::finderItems() const {
    return {item("Show Note Folder", actions_.showNoteFolder,
                 static_cast<bool>(actions_.showNoteFolder)),
            item("Show Recording in Folder", actions_.showInFinder,
                 static_cast<bool>(actions_.showInFinder)),
            MenuItem::divider()};
}

std::vector<MenuItem> NoteRowPresentation::actionsMenu() const {
    std::vector<MenuItem> menu = copyItems();
    if (!menu.empty()) {
        menu.push_back(MenuItem::divider());
    }
    append(menu, summarizeMenu());
    append(menu, finderItems());
    menu.push_back(item("Delete Note…", actions_.remove, !input_.isCapturing, true));
    return menu;
}

std::vector<MenuItem> NoteRowPresentation::contextMenu() const {
    std::vector<MenuItem> menu{item("Open", actions_.open)};
    append(menu, copyItems());
    append(menu, summarizeMenu());
    append(menu, finderItems());
    menu.push_back(item("Delete…", actions_.remove, !input_.isCapturing, true));
    return menu;
}

void NoteRowPresentation::deleteCommand() const {
    if (!input_.isCapturing) {
        actions_.remove();
    }
}

TranscriptRowPresentation::TranscriptRowPresentation(const DictationHistoryRow& row, bool canExpand,
                                                     std::function<void()> copy,
                                                     std::function<void()> remove,
                                                     TextLocale locale)
    : row_(row), canExpand_(canExpand), copy_(std::move(copy)), remove_(std::move(remove)),
      locale_(std::move(locale)) {}

std::string TranscriptRowPresentation::timeText() const {
    return hourMinute(row_.createdAt, locale_);
}

std::string TranscriptRowPresentation::accessibilityValue() const {
    return std::to_string(row_.wordCount) + " words, " +
           oneFractionDigit(row_.audioDuration, locale_) + " seconds";
}

std::optional<MenuItem> TranscriptRowPresentation::expansionItem() {
    if (!canExpand_) {
        return std::nullopt;
    }
    return item(expanded_ ? "Show Less" : "Show Full Transcript", [this] { toggleExpansion(); });
}

std::vector<MenuItem> TranscriptRowPresentation::actionsMenu() {
    std::vector<MenuItem> menu{item("Copy Transcript", copy_)};
    if (auto expansion = expansionItem()) {
        menu.push_back(std::move(*expansion));
    }
    menu.push_back(MenuItem::divider());
    menu.push_back(item("Delete Dictation…", remove_, true, true));
    return menu;
}

std::vector<MenuItem> TranscriptRowPresentation::contextMenu() {
    std::vector<MenuItem> menu;
    if (auto expansion = expansionItem()) {
        menu.push_back(std::move(*expansion));
        menu.push_back(MenuItem::divider());
    }
    menu.push_back(item("Copy Transcript", copy_));
    menu.push_back(MenuItem::divider());
    menu.push_back(item("Delete…", remove_, true, true));
    return menu;
}

std::vector<MenuItem> EditRemoveRow::contextMenu(std::function<void()> edit,
                                                 std::function<void()> remove) const {
    return {item("Edit…", std::move(edit)), MenuItem::divider(),
            item("Remove…", std::move(remove), true, true)};
}

EditRemoveRow termRow(const DictionaryTerm& term) {
    return {"Edit " + term.canonical, std::nullopt, "Remove " + term.canonical};
}

EditRemoveRow snippetRow(const Snippet& snippet) {
    return {"Edit " + snippet.trigger, snippetSpokenPreview(snippet.expansion),
            "Remove " + snippet.trigger};
}

std::string snippetPreview(const std::string& expansion) {
    // Graphemes, so CR LF is one break; every newline character of Unicode counts.
    std::string joined;
    std::string piece;
    auto flush = [&] {
        if (!piece.empty()) {
            joined += joined.empty() ? "" : " ";
            joined += piece;
            piece.clear();
        }
    };
    text::forEachGrapheme(expansion, [&](std::string_view character) {
        const bool isBreak = character == "\n" || character == "\v" || character == "\f" ||
                             character == "\r" || character == "\r\n" || character == "\u0085" ||
                             character == "\u2028" || character == "\u2029";
        if (isBreak) {
            flush();
        } else {
            piece += character;
        }
        return true;
    });
    flush();
    return joined;
}

std::string snippetSpokenPreview(const std::string& expansion) {
    const std::string preview = snippetPreview(expansion);
    if (text::graphemeCount(preview) <= 120) {
        return preview;
    }
    return std::string(text::graphemePrefix(preview, 120)) + "…";
}

std::string snippetQuotedTrigger(const std::string& trigger) {
    return "“" + trigger + "”";
}

} // namespace vell::design
