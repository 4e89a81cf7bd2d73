#pragma once

// The two pure rules of delivering a dictation's final text: which route it takes (inserted
// into the focused element, pasted, or only copied) and the spaces put around it so that it
// joins the text already in the field. No platform types; any thread.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

// The route chosen for one delivery.
enum class TextDeliveryMode {
    directInsertion, // set into the focused element through accessibility
    paste,           // staged on the clipboard and pasted into the target
    copy,            // only left on the clipboard for the user
};

// What the focus target captured when dictation began is.
enum class TextDeliveryTargetClassification {
    editable, // shown to take text directly
    unknown,  // could not be shown to be such an element
    blocked,  // text must not go there (secure, disabled, or not a text element)
};

// What was observed about the focused element's ability to take text.
enum class TextInputEvidence { textInput, nonInput, unresolved };

// What lies immediately before the insertion point.
class TextInsertionContext {
public:
    enum class Case { precededBy, beginning, unavailable };

    // The character (grapheme cluster) just before the start of the selection.
    static TextInsertionContext precededBy(std::string character) {
        return TextInsertionContext(Case::precededBy, std::move(character));
    }
    static TextInsertionContext beginning() { return TextInsertionContext(Case::beginning, {}); }
    static TextInsertionContext unavailable() {
        return TextInsertionContext(Case::unavailable, {});
    }

    Case contextCase() const { return case_; }
    // The preceding character; empty unless `precededBy`.
    const std::string& character() const { return character_; }

    friend bool operator==(const TextInsertionContext&, const TextInsertionContext&) = default;

private:
    TextInsertionContext(Case contextCase, std::string character)
        : case_(contextCase), character_(std::move(character)) {}

    Case case_;
    std::string character_;
};

namespace TextDeliveryPolicy {

// `copy` unless insertion is enabled, the process is trusted, a target was captured, it showed
// text input and it is still the focused target; then editable → direct insertion, unknown →
// paste, blocked → copy.
TextDeliveryMode decide(bool autoInsertEnabled, bool accessibilityTrusted,
                        std::optional<TextDeliveryTargetClassification> capturedTarget,
                        TextInputEvidence inputEvidence, bool targetStillValid);

} // namespace TextDeliveryPolicy

namespace TextInsertionSpacingPolicy {

// One space in front when the text follows a character that is neither white space nor an
// opening delimiter (and does not start with white space itself); one space behind unless it
// ends with white space. Empty text stays empty; nothing else is touched.
std::string prepare(std::string_view text, const TextInsertionContext& context);

} // namespace TextInsertionSpacingPolicy

} // namespace vell
