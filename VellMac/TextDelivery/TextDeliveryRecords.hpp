#pragma once

// The records a text delivery is described by: its target, how it ended, what it did to the
// user's clipboard, and the outcome and last-moment check of every route that sends input to
// another application.

#include "VellCore/Dictation/TextDeliveryPolicy.hpp"
#include "VellPlatform/Accessibility/Accessibility.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

using AccessibilityElement = platform::AccessibleElement;
struct TextDestinationSnapshot;

// How one delivery ended.
enum class TextInsertionResult {
    inserted,            // the field read back as expected
    pasteDispatched,     // a paste was sent and not confirmed
    typingDispatched,    // the text was sent as typed keys
    deliveryUnconfirmed, // set through accessibility, never read back as expected
    copiedOnly,          // nothing sent; the text is on the clipboard
    failed,              // nothing usable happened
};

// What a delivery did to the user's clipboard.
enum class TextDeliveryClipboardDisposition {
    untouched,
    restored,
    transcriptCopy,
    superseded,
    failed
};

std::string_view rawValue(TextDeliveryClipboardDisposition disposition);
std::optional<TextDeliveryClipboardDisposition> clipboardDispositionFromRaw(std::string_view raw);

// Why a delivery ended without sending text (or could not clean up the clipboard after).
enum class TextDeliveryReason {
    insertionDisabled,
    accessibilityUnavailable,
    secureInput,
    noExternalTarget,
    noTextDestination,
    targetBlocked,
    focusChanged,
    noRouteDispatched,
    clipboardUnavailable,
    keyInjectionUnavailable, // the session lets no program synthesise keys (Wayland)
};

struct TextDeliveryResult {
    TextInsertionResult outcome = TextInsertionResult::failed;
    TextDeliveryClipboardDisposition clipboard = TextDeliveryClipboardDisposition::failed;
    std::optional<TextDeliveryReason> reason;

    friend bool operator==(const TextDeliveryResult&, const TextDeliveryResult&) = default;
};

// What a route that sends input to another application achieved.
enum class TextDispatchOutcome {
    notDispatched, // nothing was sent
    dispatched,    // everything was sent
    indeterminate, // sending stopped part-way
};

// Asked immediately before each step that would send input; false stops the route.
struct TextDispatchValidation {
    std::function<bool()> isStillValid;
};

struct TextInsertionApplication {
    std::int32_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier; // the desktop-entry id on Linux

    friend bool operator==(const TextInsertionApplication&,
                           const TextInsertionApplication&) = default;
};

// The application and focused element a delivery aims at.
struct TextInsertionTarget {
    std::int32_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier;
    TextDeliveryTargetClassification classification = TextDeliveryTargetClassification::unknown;
    std::optional<AccessibilityElement> element;
    TextInputEvidence inputEvidence = TextInputEvidence::unresolved;
    // The resolver's snapshot the target was built from; not compared.
    std::shared_ptr<const TextDestinationSnapshot> destination;

    TextInsertionTarget() = default;
    TextInsertionTarget(std::int32_t processIdentifier, std::optional<std::string> bundleIdentifier)
        : processIdentifier(processIdentifier), bundleIdentifier(std::move(bundleIdentifier)) {}

    friend bool operator==(const TextInsertionTarget& a, const TextInsertionTarget& b) {
        return a.processIdentifier == b.processIdentifier &&
               a.bundleIdentifier == b.bundleIdentifier && a.classification == b.classification &&
               a.inputEvidence == b.inputEvidence && a.element == b.element;
    }

    // "input=<evidence> classification=<classification> " and the destination's diagnostics,
    // or "focus=injected" without one.
    std::string diagnosticDetail() const;
};

// What the element must show once the text is in: the whole value and the caret after the text.
struct TextInsertionExpectation {
    std::string value;
    platform::TextRange selectedRange;

    friend bool operator==(const TextInsertionExpectation&,
                           const TextInsertionExpectation&) = default;
};

struct DirectInsertionAttempt {
    enum class Kind { rejected, confirmed, unconfirmed };
    Kind kind = Kind::rejected;
    std::optional<TextInsertionExpectation> expectation; // only with `rejected`

    static DirectInsertionAttempt rejected(std::optional<TextInsertionExpectation> expectation) {
        return {Kind::rejected, std::move(expectation)};
    }
    static DirectInsertionAttempt confirmed() { return {Kind::confirmed, std::nullopt}; }
    static DirectInsertionAttempt unconfirmed() { return {Kind::unconfirmed, std::nullopt}; }

    friend bool operator==(const DirectInsertionAttempt&, const DirectInsertionAttempt&) = default;
};

std::string_view caseName(TextInputEvidence evidence);
std::string_view caseName(TextDeliveryTargetClassification classification);
std::string_view caseName(TextDeliveryReason reason);
std::string_view caseName(TextInsertionResult result);

namespace TextInsertionValuePolicy {

// The value with the UTF-16 `range` replaced by `text`; absent when the range is negative or
// reaches past the value's end (or splits a surrogate pair).
std::optional<std::string> replacing(platform::TextRange range, std::string_view value,
                                     std::string_view text);

} // namespace TextInsertionValuePolicy

} // namespace vell
