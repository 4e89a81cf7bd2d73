#include "VellMac/Dictation/DictationDeliveryFeedback.hpp"

#include <array>
#include <utility>

namespace vell {
namespace {

struct ReasonEntry {
    TextDeliveryReason reason;
    std::string_view raw;
    std::string_view sentence;
};

constexpr std::array<ReasonEntry, 10> reasonTable{{
    {TextDeliveryReason::insertionDisabled, "insertion_disabled",
     "Automatic paste is off for this dictation."},
    {TextDeliveryReason::accessibilityUnavailable, "accessibility_unavailable",
     "Allow Accessibility access to paste into other apps."},
    {TextDeliveryReason::secureInput, "secure_input",
     "Automatic paste is unavailable while secure input is active."},
    {TextDeliveryReason::noExternalTarget, "no_external_target",
     "Focus a text field in another app to paste automatically."},
    {TextDeliveryReason::noTextDestination, "no_text_destination", "No text field is focused."},
    {TextDeliveryReason::targetBlocked, "target_blocked",
     "The focused control doesn’t accept automatic insertion."},
    {TextDeliveryReason::focusChanged, "focus_changed",
     "The destination changed before the text could be inserted."},
    {TextDeliveryReason::noRouteDispatched, "no_route_dispatched",
     "Vell One couldn’t send the text to the focused app."},
    {TextDeliveryReason::clipboardUnavailable, "clipboard_unavailable",
     "The clipboard couldn’t be safely replaced."},
    // This desktop's own reason: a session (Wayland) that lets no program send keys.
    {TextDeliveryReason::keyInjectionUnavailable, "key_injection_unavailable",
     "This desktop session doesn’t let Vell One type into other apps."},
}};

const ReasonEntry& entry(TextDeliveryReason reason) {
    for (const ReasonEntry& e : reasonTable) {
        if (e.reason == reason) {
            return e;
        }
    }
    return reasonTable.front();
}

constexpr std::array<std::pair<DictationDeliveryFeedback::Operation, std::string_view>, 3>
    operationTable{{{DictationDeliveryFeedback::Operation::delivery, "delivery"},
                    {DictationDeliveryFeedback::Operation::clipboardCleanup, "clipboard_cleanup"},
                    {DictationDeliveryFeedback::Operation::copy, "copy"}}};

std::string_view clipboardNote(TextDeliveryClipboardDisposition clipboard) {
    switch (clipboard) {
    case TextDeliveryClipboardDisposition::untouched:
    case TextDeliveryClipboardDisposition::restored:
        return "If it’s missing, copy it from Recent.";
    case TextDeliveryClipboardDisposition::transcriptCopy:
        return "A copy was saved to the clipboard. If it’s missing from the destination, press "
               "Ctrl+V to paste.";
    case TextDeliveryClipboardDisposition::superseded:
        return "The clipboard changed after delivery. If it’s missing, copy it from Recent.";
    case TextDeliveryClipboardDisposition::failed:
        return "A recovery copy couldn’t be saved to the clipboard. If it’s missing, copy it "
               "from Recent.";
    }
    return "";
}

std::string_view outcomeCode(TextInsertionResult outcome) {
    switch (outcome) {
    case TextInsertionResult::inserted:
        return "inserted_confirmed";
    case TextInsertionResult::pasteDispatched:
        return "paste_event_posted_unconfirmed";
    case TextInsertionResult::typingDispatched:
        return "unicode_event_posted_unconfirmed";
    case TextInsertionResult::deliveryUnconfirmed:
        return "direct_insertion_unconfirmed";
    case TextInsertionResult::copiedOnly:
        return "copied_to_clipboard";
    case TextInsertionResult::failed:
        return "failed";
    }
    return "failed";
}

std::string joined(std::string_view a, std::string_view b) {
    std::string text(a);
    text += b;
    return text;
}

} // namespace

std::string_view rawValue(TextDeliveryReason reason) {
    return entry(reason).raw;
}

std::optional<TextDeliveryReason> textDeliveryReasonFromRaw(std::string_view raw) {
    for (const ReasonEntry& e : reasonTable) {
        if (e.raw == raw) {
            return e.reason;
        }
    }
    return std::nullopt;
}

std::string_view reasonSentence(TextDeliveryReason reason) {
    return entry(reason).sentence;
}

std::string_view rawValue(DictationDeliveryFeedback::Operation operation) {
    for (const auto& [value, raw] : operationTable) {
        if (value == operation) {
            return raw;
        }
    }
    return "delivery";
}

std::optional<DictationDeliveryFeedback::Operation> deliveryOperationFromRaw(std::string_view raw) {
    for (const auto& [value, text] : operationTable) {
        if (text == raw) {
            return value;
        }
    }
    return std::nullopt;
}

std::string DictationDeliveryFeedback::title() const {
    switch (outcome) {
    case TextInsertionResult::inserted:
        return "Text inserted";
    case TextInsertionResult::pasteDispatched:
        return "Paste sent";
    case TextInsertionResult::typingDispatched:
        return "Text sent";
    case TextInsertionResult::deliveryUnconfirmed:
        return "Check the destination";
    case TextInsertionResult::copiedOnly:
        return "Copied to clipboard";
    case TextInsertionResult::failed:
        switch (operation) {
        case Operation::delivery:
            return "Text wasn’t delivered";
        case Operation::clipboardCleanup:
            return "Check the destination";
        case Operation::copy:
            return "Couldn’t copy transcript";
        }
    }
    return "Text wasn’t delivered";
}

std::string DictationDeliveryFeedback::detail() const {
    const bool copyKept = clipboard == TextDeliveryClipboardDisposition::transcriptCopy;
    switch (outcome) {
    case TextInsertionResult::failed:
        if (operation == Operation::clipboardCleanup) {
            return "The text may already be there, but clipboard cleanup failed. If it’s "
                   "missing, copy it from Recent.";
        }
        if (operation == Operation::copy) {
            return "The clipboard couldn’t be updated. Copy it from Recent to try again.";
        }
        if (reason) {
            return joined(joined(reasonSentence(*reason), " "),
                          "Copy it from Recent to recover the text.");
        }
        return "Copy it from Recent to recover the text.";
    case TextInsertionResult::inserted:
        return "The text was inserted into the focused app.";
    case TextInsertionResult::pasteDispatched:
        return copyKept ? joined("Paste was sent. ", clipboardNote(clipboard))
                        : std::string(clipboardNote(clipboard));
    case TextInsertionResult::typingDispatched:
        return copyKept ? joined("Text was sent. ", clipboardNote(clipboard))
                        : std::string(clipboardNote(clipboard));
    case TextInsertionResult::deliveryUnconfirmed:
        return joined("The text may already be there. ", clipboardNote(clipboard));
    case TextInsertionResult::copiedOnly:
        return reason ? joined(reasonSentence(*reason), " Press Ctrl+V to paste.")
                      : std::string("Press Ctrl+V to paste.");
    }
    return {};
}

bool DictationDeliveryFeedback::showsOnDictationPage() const {
    switch (outcome) {
    case TextInsertionResult::deliveryUnconfirmed:
    case TextInsertionResult::copiedOnly:
    case TextInsertionResult::failed:
        return true;
    case TextInsertionResult::pasteDispatched:
    case TextInsertionResult::typingDispatched:
        return clipboard == TextDeliveryClipboardDisposition::transcriptCopy ||
               clipboard == TextDeliveryClipboardDisposition::failed;
    case TextInsertionResult::inserted:
        return false;
    }
    return false;
}

std::string DictationDeliveryFeedback::diagnosticDetail() const {
    std::string text = "outcome=";
    text += outcomeCode(outcome);
    text += " reason=";
    text += reason ? rawValue(*reason) : std::string_view("none");
    text += " operation=";
    text += rawValue(operation);
    text += " clipboard=";
    text += vell::rawValue(clipboard);
    return text;
}

} // namespace vell
