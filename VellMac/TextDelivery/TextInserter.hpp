#pragma once

// Puts the final text of a dictation into the field that has keyboard focus in another
// application — set through accessibility, pasted from a borrowed clipboard, or typed — or,
// where that is impossible or not wanted, leaves it on the clipboard. Every decision is made on
// the answers of `TextInsertionEnvironment`, so the whole road runs against substitute
// operations. Main thread only; one delivery at a time.

#include "VellCore/Concurrency/AsyncMutex.hpp"
#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellMac/TextDelivery/TextDeliveryRecords.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell {

namespace platform {
class Clipboard;
}

class PasteboardTransaction;

// The operations direct insertion needs.
struct DirectTextInsertionEnvironment {
    std::function<std::optional<std::string>(const AccessibilityElement&)> observedValue;
    std::function<std::optional<platform::TextRange>(const AccessibilityElement&)>
        observedSelection;
    std::function<bool(const AccessibilityElement&)> selectedTextIsSettable;
    std::function<bool()> isAccessibilityTrusted;
    std::function<bool()> isSecureEventInputEnabled;
    std::function<platform::AccessibilityResult(const std::string&, const AccessibilityElement&)>
        replaceSelectedText;
    std::vector<double> confirmationDelays;
    Clock* clock = nullptr; // a continuous clock
};

// Everything a delivery asks of the desktop. An empty optional operation switches its step off.
struct TextInsertionEnvironment {
    using Validation = TextDispatchValidation;

    std::function<bool()> isAccessibilityTrusted;
    std::function<bool()> isSecureEventInputEnabled;
    std::function<std::optional<TextInsertionApplication>()> frontmostApplication;
    std::function<std::optional<AccessibilityElement>(std::int32_t)> focusedElement;
    std::function<TextDeliveryTargetClassification(const AccessibilityElement&)> classifyElement;
    std::function<TextInsertionContext(const AccessibilityElement&)> insertionContext;
    std::function<Task<DirectInsertionAttempt>(std::string, AccessibilityElement, Validation)>
        directInsertion;
    std::function<std::optional<std::string>(const AccessibilityElement&)> observedValue;
    std::function<std::optional<platform::TextRange>(const AccessibilityElement&)>
        observedSelection;
    platform::Clipboard* pasteboard = nullptr;
    std::function<TextDispatchOutcome(std::int32_t, const Validation&)> dispatchPasteShortcut;
    std::function<TextDispatchOutcome(std::int32_t, const Validation&)> dispatchPasteMenuAction;
    std::function<TextDispatchOutcome(const std::string&, std::int32_t, const Validation&)>
        dispatchUnicodeText;
    std::function<Task<void>()> settleAfterPaste;
    std::vector<double> confirmationDelays;
    // Optional: the resolver's answer for a process; targets are then built from it.
    std::function<TextDestinationSnapshot(std::int32_t)> resolveDestination;
    // Optional.
    std::function<TextInputEvidence(const AccessibilityElement&)> inputEvidence;
    std::vector<double> destinationRetryDelays;
    // Optional: how long an application asked to switch on its accessibility should still get.
    std::function<std::optional<double>(std::int32_t)> destinationActivationDelay;
    // Optional: the modifiers physically held (a `platform::KeyModifier` mask).
    std::function<std::uint32_t()> physicalModifiers;
    // Optional: false when the session lets no program synthesise keys (Wayland); a delivery
    // that could send nothing then says so instead of "no route".
    std::function<bool()> keyInjectionAvailable;

    Clock* clock = nullptr; // a continuous clock, for every wait
    std::int32_t ownProcessIdentifier = 0;
};

// The one-line diagnostic every delivery leaves.
class TextDeliveryTrace {
public:
    std::string route = "none";
    int destinationRetries = 0;
    std::string heldModifiers = "unread";
    std::string destination = "focus=unavailable";

    void reset() { *this = TextDeliveryTrace(); }
    void observed(std::uint32_t modifiers);
    std::string diagnosticValue() const;
};

// Lets one delivery run at a time; the lock passes to waiters in arrival order.
class TextDeliverySerializer {
public:
    Task<void> lock();
    void unlock();
    bool isLocked() const { return mutex_.isLocked(); }

private:
    AsyncMutex mutex_;
    std::optional<AsyncMutex::Guard> held_;
};

// What the app model holds a text deliverer by.
class TextDelivering {
public:
    virtual ~TextDelivering() = default;
    virtual std::optional<TextInsertionTarget> captureTarget() = 0;
    virtual Task<TextDeliveryResult> deliver(std::string text, bool autoInsert,
                                             std::optional<TextInsertionTarget> target,
                                             std::function<void()> deliveryDidDispatch) = 0;
    virtual Task<TextInsertionResult> insertOrCopy(std::string text, bool autoInsert,
                                                   std::optional<TextInsertionTarget> target) = 0;
    virtual TextInsertionResult copyToClipboard(const std::string& text) = 0;
    virtual TextInsertionResult copyToClipboard(const std::string& text,
                                                const std::optional<std::string>& rtf) = 0;
};

class TextInserter final : public TextDelivering {
public:
    static constexpr double settleAfterPasteSeconds = 0.4;
    static const std::vector<double>& confirmationDelays();     // 0.05, 0.1, 0.25 s
    static const std::vector<double>& destinationRetryDelays(); // 0.06, 0.09 s
    static constexpr int maximumTypingChunkLength = 20;

    explicit TextInserter(TextInsertionEnvironment environment);

    std::optional<TextInsertionTarget> captureTarget() override;
    Task<TextDeliveryResult> deliver(std::string text, bool autoInsert,
                                     std::optional<TextInsertionTarget> target,
                                     std::function<void()> deliveryDidDispatch) override;
    Task<TextInsertionResult> insertOrCopy(std::string text, bool autoInsert,
                                           std::optional<TextInsertionTarget> target) override;
    TextInsertionResult copyToClipboard(const std::string& text) override;
    TextInsertionResult copyToClipboard(const std::string& text,
                                        const std::optional<std::string>& rtf) override;

    // Replaces the selected text of the element and confirms it by reading the element back.
    static Task<DirectInsertionAttempt> insertDirectly(std::string text,
                                                       AccessibilityElement element,
                                                       TextDispatchValidation validation,
                                                       DirectTextInsertionEnvironment environment);
    // Waits for the element to show the expectation: true, false when it never did, absent when
    // the wait was cancelled.
    Task<std::optional<bool>> confirm(TextInsertionExpectation expectation,
                                      AccessibilityElement element);
    // What lies before the caret, read through the accessibility service.
    static TextInsertionContext insertionContext(platform::Accessibility& accessibility,
                                                 const AccessibilityElement& element);

    const TextInsertionEnvironment& environment() const { return environment_; }
    TextDeliveryTrace& trace() { return *trace_; }
    TextDeliverySerializer& serializer() { return *serializer_; }

private:
    struct ValidatedTarget {
        TextDeliveryTargetClassification classification;
        std::optional<AccessibilityElement> element;
        TextInputEvidence evidence;
    };
    using ReasonCallback = std::function<void(TextDeliveryReason)>;

    Task<TextDeliveryResult> performSerializedInsertion(std::string text, bool autoInsert,
                                                        std::optional<TextInsertionTarget> target,
                                                        std::function<void()> deliveryDidDispatch,
                                                        ReasonCallback copyReasonDidResolve);
    Task<TextInsertionTarget> settledTarget(TextInsertionTarget target);
    std::optional<ValidatedTarget> validatedTarget(const TextInsertionTarget& target);
    std::optional<ValidatedTarget> resolvedFocus(const TextInsertionTarget& target);
    bool isFrontmost(const TextInsertionTarget& target);
    std::optional<TextDeliveryReason> dispatchRefusalReason(const TextInsertionTarget& target);
    std::optional<TextDeliveryReason> unicodeRefusalReason(const TextInsertionTarget& target);
    TextDeliveryClipboardDisposition writeToClipboard(const std::string& text);
    TextDeliveryResult copyEnd(const std::string& text, TextDeliveryReason reason,
                               const ReasonCallback& copyReasonDidResolve);
    TextDeliveryResult typingFallback(const std::string& text, const TextInsertionTarget& target,
                                      const std::function<void()>& deliveryDidDispatch,
                                      const ReasonCallback& copyReasonDidResolve);
    Task<TextDeliveryResult> dispatchStagedPaste(
        PasteboardTransaction& transaction, std::string insertionText, std::string recoveryText,
        std::optional<TextInsertionExpectation> expectation,
        std::optional<AccessibilityElement> confirmationElement, TextInsertionTarget target,
        std::function<void()> deliveryDidDispatch, ReasonCallback copyReasonDidResolve);
    Task<TextDeliveryResult>
    finishPasteDispatch(PasteboardTransaction& transaction, std::string recoveryText,
                        std::optional<TextInsertionExpectation> expectation,
                        std::optional<AccessibilityElement> confirmationElement,
                        ReasonCallback copyReasonDidResolve);
    TextDeliveryResult completeUnicodeDispatch(PasteboardTransaction& transaction,
                                               const std::string& recoveryText,
                                               TextInsertionResult outcome,
                                               const ReasonCallback& copyReasonDidResolve);
    TextDeliveryResult recoveryEnd(PasteboardTransaction& transaction,
                                   const std::string& recoveryText, TextDeliveryReason reason,
                                   const ReasonCallback& copyReasonDidResolve);
    TextDeliveryReason nothingSentReason() const;

    TextInsertionEnvironment environment_;
    std::shared_ptr<TextDeliverySerializer> serializer_;
    std::shared_ptr<TextDeliveryTrace> trace_;
};

} // namespace vell
