#include "VellMac/TextDelivery/TextInserter.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellMac/TextDelivery/PasteboardTransaction.hpp"
#include "VellMac/TextDelivery/TextDestinationResolver.hpp"
#include "VellPlatform/Clipboard/Clipboard.hpp"
#include "VellPlatform/Input/KeyboardInput.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vell {

namespace {

// Sleeps on the clock; false when the wait ended by cancellation or the task was cancelled.
Task<bool> sleepCompleted(Clock& clock, double seconds) {
    try {
        co_await clock.sleep(seconds);
    } catch (const CancellationError&) {
        co_return false;
    }
    co_return !isCancelled();
}

bool matches(const std::optional<std::string>& value,
             const std::optional<platform::TextRange>& selection,
             const TextInsertionExpectation& expectation) {
    return value && selection && *value == expectation.value &&
           *selection == expectation.selectedRange;
}

std::optional<TextInsertionExpectation>
expectationFor(const std::optional<std::string>& value,
               const std::optional<platform::TextRange>& selection, const std::string& text) {
    if (!value || !selection) {
        return std::nullopt;
    }
    auto replaced = TextInsertionValuePolicy::replacing(*selection, *value, text);
    if (!replaced) {
        return std::nullopt;
    }
    const long caret = selection->location + static_cast<long>(text::utf16Length(text));
    return TextInsertionExpectation{std::move(*replaced), platform::TextRange{caret, 0}};
}

TextDeliveryClipboardDisposition disposition(PasteboardRestorationResult result) {
    switch (result) {
    case PasteboardRestorationResult::restored:
        return TextDeliveryClipboardDisposition::restored;
    case PasteboardRestorationResult::notOwned:
        return TextDeliveryClipboardDisposition::superseded;
    case PasteboardRestorationResult::failed:
        return TextDeliveryClipboardDisposition::failed;
    }
    return TextDeliveryClipboardDisposition::failed;
}

TextDeliveryReason copyReason(bool trusted, bool validated, TextInputEvidence evidence) {
    if (!trusted) {
        return TextDeliveryReason::accessibilityUnavailable;
    }
    if (!validated) {
        return TextDeliveryReason::focusChanged;
    }
    if (evidence != TextInputEvidence::textInput) {
        return TextDeliveryReason::noTextDestination;
    }
    return TextDeliveryReason::targetBlocked;
}

bool isDispatch(TextDispatchOutcome outcome) {
    return outcome != TextDispatchOutcome::notDispatched;
}

} // namespace

// MARK: - Trace and serializer

void TextDeliveryTrace::observed(std::uint32_t modifiers) {
    static constexpr std::array<std::pair<std::uint32_t, const char*>, 5> names{{
        {platform::KeyModifier::super, "super"},
        {platform::KeyModifier::alt, "alt"},
        {platform::KeyModifier::control, "control"},
        {platform::KeyModifier::shift, "shift"},
        {platform::KeyModifier::function, "fn"},
    }};
    std::string held;
    for (const auto& [mask, name] : names) {
        if ((modifiers & mask) == mask) {
            held += held.empty() ? "" : "+";
            held += name;
        }
    }
    heldModifiers = held.empty() ? "none" : held;
}

std::string TextDeliveryTrace::diagnosticValue() const {
    return "route=" + route + " destination_retries=" + std::to_string(destinationRetries) +
           " held_modifiers=" + heldModifiers + " " + destination;
}

Task<void> TextDeliverySerializer::lock() {
    auto guard = co_await mutex_.lock();
    held_.emplace(std::move(guard));
}

void TextDeliverySerializer::unlock() {
    // Releasing hands the lock straight to the oldest waiter.
    auto released = std::exchange(held_, std::nullopt);
}

// MARK: - Inserter

const std::vector<double>& TextInserter::confirmationDelays() {
    static const std::vector<double> delays{0.05, 0.1, 0.25};
    return delays;
}

const std::vector<double>& TextInserter::destinationRetryDelays() {
    static const std::vector<double> delays{0.06, 0.09};
    return delays;
}

TextInserter::TextInserter(TextInsertionEnvironment environment)
    : environment_(std::move(environment)), serializer_(std::make_shared<TextDeliverySerializer>()),
      trace_(std::make_shared<TextDeliveryTrace>()) {}

std::optional<TextInsertionTarget> TextInserter::captureTarget() {
    if (!environment_.isAccessibilityTrusted() || environment_.isSecureEventInputEnabled()) {
        return std::nullopt;
    }
    const auto application = environment_.frontmostApplication();
    if (!application || application->processIdentifier == environment_.ownProcessIdentifier) {
        return std::nullopt;
    }
    TextInsertionTarget target(application->processIdentifier, application->bundleIdentifier);
    if (environment_.resolveDestination) {
        auto snapshot = std::make_shared<const TextDestinationSnapshot>(
            environment_.resolveDestination(application->processIdentifier));
        target.classification = snapshot->classification;
        target.inputEvidence = snapshot->inputEvidence;
        target.element = snapshot->insertionElement;
        target.destination = std::move(snapshot);
        return target;
    }
    if (auto element = environment_.focusedElement(application->processIdentifier)) {
        target.classification = environment_.classifyElement(*element);
        if (environment_.inputEvidence) {
            target.inputEvidence = environment_.inputEvidence(*element);
        } else {
            target.inputEvidence =
                target.classification == TextDeliveryTargetClassification::editable
                    ? TextInputEvidence::textInput
                    : TextInputEvidence::unresolved;
        }
        target.element = std::move(element);
    }
    return target;
}

TextDeliveryClipboardDisposition TextInserter::writeToClipboard(const std::string& text) {
    platform::Clipboard& pasteboard = *environment_.pasteboard;
    const platform::ClipboardItem item{{{platform::plainTextType, text}}};
    const auto prepared = pasteboard.prepareForNewContents(false, std::nullopt);
    if (!prepared || pasteboard.changeCount() != *prepared) {
        return TextDeliveryClipboardDisposition::superseded;
    }
    const long c = *prepared;
    const bool written = pasteboard.write({item}, c);
    if (pasteboard.changeCount() != c) {
        return TextDeliveryClipboardDisposition::superseded;
    }
    return written ? TextDeliveryClipboardDisposition::transcriptCopy
                   : TextDeliveryClipboardDisposition::failed;
}

TextInsertionResult TextInserter::copyToClipboard(const std::string& text) {
    return writeToClipboard(text) == TextDeliveryClipboardDisposition::transcriptCopy
               ? TextInsertionResult::copiedOnly
               : TextInsertionResult::failed;
}

TextInsertionResult TextInserter::copyToClipboard(const std::string& text,
                                                  const std::optional<std::string>& rtf) {
    if (!rtf) {
        return copyToClipboard(text);
    }
    platform::Clipboard& pasteboard = *environment_.pasteboard;
    const auto prepared = pasteboard.prepareForNewContents(false, std::nullopt);
    const platform::ClipboardItem item{{{platform::plainTextType, text}, {"text/rtf", *rtf}}};
    return prepared && pasteboard.write({item}, *prepared) ? TextInsertionResult::copiedOnly
                                                           : TextInsertionResult::failed;
}

bool TextInserter::isFrontmost(const TextInsertionTarget& target) {
    const auto application = environment_.frontmostApplication();
    return application && application->processIdentifier == target.processIdentifier &&
           (!target.bundleIdentifier || application->bundleIdentifier == target.bundleIdentifier);
}

Task<TextInsertionTarget> TextInserter::settledTarget(TextInsertionTarget target) {
    TextInsertionTarget current = std::move(target);
    if (current.inputEvidence == TextInputEvidence::textInput) {
        co_return current;
    }
    const auto sameApplication = [&current](const std::optional<TextInsertionTarget>& capture) {
        return capture && capture->processIdentifier == current.processIdentifier &&
               capture->bundleIdentifier == current.bundleIdentifier;
    };
    for (const double delay : environment_.destinationRetryDelays) {
        const bool slept = co_await sleepCompleted(*environment_.clock, delay);
        if (!slept) {
            break;
        }
        auto capture = captureTarget();
        if (!sameApplication(capture)) {
            break;
        }
        ++trace_->destinationRetries;
        current = std::move(*capture);
        if (current.inputEvidence == TextInputEvidence::textInput) {
            co_return current;
        }
    }
    const bool focusUnseen = !current.destination || !current.destination->rawFocusedElement;
    if (focusUnseen && environment_.isAccessibilityTrusted() &&
        !environment_.isSecureEventInputEnabled() && isFrontmost(current) &&
        environment_.destinationActivationDelay) {
        if (const auto delay = environment_.destinationActivationDelay(current.processIdentifier)) {
            const bool slept = co_await sleepCompleted(*environment_.clock, *delay);
            if (!slept) {
                co_return current;
            }
            auto capture = captureTarget();
            if (sameApplication(capture)) {
                ++trace_->destinationRetries;
                co_return std::move(*capture);
            }
        }
    }
    co_return current;
}

std::optional<TextInserter::ValidatedTarget>
TextInserter::validatedTarget(const TextInsertionTarget& target) {
    if (!isFrontmost(target)) {
        return std::nullopt;
    }
    auto focus = resolvedFocus(target);
    if (!focus || !isFrontmost(target)) {
        return std::nullopt;
    }
    return focus;
}

std::optional<TextInserter::ValidatedTarget>
TextInserter::resolvedFocus(const TextInsertionTarget& target) {
    if (target.destination && environment_.resolveDestination) {
        const auto snapshot = environment_.resolveDestination(target.processIdentifier);
        if (!snapshot.hasSameFocus(*target.destination)) {
            return std::nullopt;
        }
        return ValidatedTarget{snapshot.classification, snapshot.insertionElement,
                               snapshot.inputEvidence};
    }
    auto element = environment_.focusedElement(target.processIdentifier);
    if (target.element) {
        if (!element || !(*element == *target.element)) {
            return std::nullopt;
        }
        const auto classified = environment_.classifyElement(*element);
        const auto classification =
            target.classification == TextDeliveryTargetClassification::blocked
                ? TextDeliveryTargetClassification::blocked
                : classified;
        TextInputEvidence evidence = environment_.inputEvidence
                                         ? environment_.inputEvidence(*element)
                                     : classified == TextDeliveryTargetClassification::editable
                                         ? TextInputEvidence::textInput
                                         : TextInputEvidence::unresolved;
        return ValidatedTarget{classification, std::move(element), evidence};
    }
    if (!element) {
        return ValidatedTarget{TextDeliveryTargetClassification::unknown, std::nullopt,
                               TextInputEvidence::unresolved};
    }
    const auto classification =
        environment_.classifyElement(*element) == TextDeliveryTargetClassification::blocked
            ? TextDeliveryTargetClassification::blocked
            : TextDeliveryTargetClassification::unknown;
    const TextInputEvidence evidence = environment_.inputEvidence
                                           ? environment_.inputEvidence(*element)
                                           : TextInputEvidence::unresolved;
    return ValidatedTarget{classification, std::move(element), evidence};
}

std::optional<TextDeliveryReason>
TextInserter::dispatchRefusalReason(const TextInsertionTarget& target) {
    if (!environment_.isAccessibilityTrusted()) {
        return TextDeliveryReason::accessibilityUnavailable;
    }
    const auto validated = validatedTarget(target);
    if (!environment_.isAccessibilityTrusted()) {
        return TextDeliveryReason::accessibilityUnavailable;
    }
    if (!validated) {
        return TextDeliveryReason::focusChanged;
    }
    if (validated->classification == TextDeliveryTargetClassification::blocked) {
        return TextDeliveryReason::targetBlocked;
    }
    if (validated->evidence != TextInputEvidence::textInput) {
        return TextDeliveryReason::noTextDestination;
    }
    if (environment_.isSecureEventInputEnabled()) {
        return TextDeliveryReason::secureInput;
    }
    return std::nullopt;
}

std::optional<TextDeliveryReason>
TextInserter::unicodeRefusalReason(const TextInsertionTarget& target) {
    if (auto reason = dispatchRefusalReason(target)) {
        return reason;
    }
    const auto validated = validatedTarget(target);
    if (!validated) {
        return TextDeliveryReason::focusChanged;
    }
    switch (validated->evidence) {
    case TextInputEvidence::nonInput:
        return TextDeliveryReason::noTextDestination;
    case TextInputEvidence::unresolved:
        return TextDeliveryReason::noRouteDispatched;
    case TextInputEvidence::textInput:
        return std::nullopt;
    }
    return TextDeliveryReason::noRouteDispatched;
}

TextDeliveryReason TextInserter::nothingSentReason() const {
    if (environment_.keyInjectionAvailable && !environment_.keyInjectionAvailable()) {
        return TextDeliveryReason::keyInjectionUnavailable;
    }
    return TextDeliveryReason::noRouteDispatched;
}

TextDeliveryResult TextInserter::copyEnd(const std::string& text, TextDeliveryReason reason,
                                         const ReasonCallback& copyReasonDidResolve) {
    const auto written = writeToClipboard(text);
    if (written == TextDeliveryClipboardDisposition::transcriptCopy) {
        copyReasonDidResolve(reason);
        return {TextInsertionResult::copiedOnly, written, std::nullopt};
    }
    copyReasonDidResolve(TextDeliveryReason::clipboardUnavailable);
    return {TextInsertionResult::failed, written, std::nullopt};
}

TextDeliveryResult TextInserter::typingFallback(const std::string& text,
                                                const TextInsertionTarget& target,
                                                const std::function<void()>& deliveryDidDispatch,
                                                const ReasonCallback& copyReasonDidResolve) {
    const TextDeliveryResult failed{TextInsertionResult::failed,
                                    TextDeliveryClipboardDisposition::failed, std::nullopt};
    if (isCancelled() || dispatchRefusalReason(target) || unicodeRefusalReason(target)) {
        copyReasonDidResolve(TextDeliveryReason::clipboardUnavailable);
        return failed;
    }
    const TextDispatchValidation validation{
        [this, target] { return !unicodeRefusalReason(target).has_value(); }};
    const auto outcome =
        environment_.dispatchUnicodeText(text, target.processIdentifier, validation);
    if (isDispatch(outcome)) {
        trace_->route = "unicode";
        deliveryDidDispatch();
        return {TextInsertionResult::typingDispatched, TextDeliveryClipboardDisposition::untouched,
                std::nullopt};
    }
    copyReasonDidResolve(TextDeliveryReason::clipboardUnavailable);
    return failed;
}

// MARK: - Direct insertion

Task<DirectInsertionAttempt>
TextInserter::insertDirectly(std::string text, AccessibilityElement element,
                             TextDispatchValidation validation,
                             DirectTextInsertionEnvironment environment) {
    const auto value = environment.observedValue(element);
    if (!value) {
        co_return DirectInsertionAttempt::rejected(std::nullopt);
    }
    const auto selection = environment.observedSelection(element);
    if (!selection) {
        co_return DirectInsertionAttempt::rejected(std::nullopt);
    }
    auto expectation = expectationFor(value, selection, text);
    if (!expectation) {
        co_return DirectInsertionAttempt::rejected(std::nullopt);
    }
    if (!environment.selectedTextIsSettable(element) || !environment.isAccessibilityTrusted() ||
        environment.isSecureEventInputEnabled() || !validation.isStillValid()) {
        co_return DirectInsertionAttempt::rejected(std::move(expectation));
    }
    const auto result = environment.replaceSelectedText(text, element);
    if (result != platform::AccessibilityResult::success &&
        result != platform::AccessibilityResult::cannotComplete) {
        co_return DirectInsertionAttempt::rejected(std::move(expectation));
    }
    if (matches(environment.observedValue(element), environment.observedSelection(element),
                *expectation)) {
        co_return DirectInsertionAttempt::confirmed();
    }
    for (const double delay : environment.confirmationDelays) {
        const bool slept = co_await sleepCompleted(*environment.clock, delay);
        if (!slept) {
            co_return DirectInsertionAttempt::unconfirmed();
        }
        if (matches(environment.observedValue(element), environment.observedSelection(element),
                    *expectation)) {
            co_return DirectInsertionAttempt::confirmed();
        }
    }
    co_return DirectInsertionAttempt::unconfirmed();
}

Task<std::optional<bool>> TextInserter::confirm(TextInsertionExpectation expectation,
                                                AccessibilityElement element) {
    if (matches(environment_.observedValue(element), environment_.observedSelection(element),
                expectation)) {
        co_return true;
    }
    for (const double delay : environment_.confirmationDelays) {
        const bool slept = co_await sleepCompleted(*environment_.clock, delay);
        if (!slept) {
            co_return std::nullopt;
        }
        if (matches(environment_.observedValue(element), environment_.observedSelection(element),
                    expectation)) {
            co_return true;
        }
    }
    co_return false;
}

TextInsertionContext TextInserter::insertionContext(platform::Accessibility& accessibility,
                                                    const AccessibilityElement& element) {
    const auto selection = accessibility.selection(element);
    if (!selection || selection->location < 0 || selection->length < 0) {
        return TextInsertionContext::unavailable();
    }
    if (selection->location <= 0) {
        return TextInsertionContext::beginning();
    }
    const long n = std::min<long>(selection->location, 16);
    const auto before =
        accessibility.stringForRange(element, platform::TextRange{selection->location - n, n});
    if (!before || before->empty()) {
        return TextInsertionContext::unavailable();
    }
    return TextInsertionContext::precededBy(std::string(text::graphemeSuffix(*before, 1)));
}

// MARK: - Staged paste

TextDeliveryResult TextInserter::recoveryEnd(PasteboardTransaction& transaction,
                                             const std::string& recoveryText,
                                             TextDeliveryReason reason,
                                             const ReasonCallback& copyReasonDidResolve) {
    switch (transaction.promoteToRecoveryCopyIfOwned(recoveryText)) {
    case PasteboardRecoveryPromotionResult::promoted:
        copyReasonDidResolve(reason);
        return {TextInsertionResult::copiedOnly, TextDeliveryClipboardDisposition::transcriptCopy,
                std::nullopt};
    case PasteboardRecoveryPromotionResult::notOwned:
        copyReasonDidResolve(TextDeliveryReason::clipboardUnavailable);
        return {TextInsertionResult::failed, TextDeliveryClipboardDisposition::superseded,
                std::nullopt};
    case PasteboardRecoveryPromotionResult::failed:
        break;
    }
    copyReasonDidResolve(TextDeliveryReason::clipboardUnavailable);
    return {TextInsertionResult::failed, TextDeliveryClipboardDisposition::failed, std::nullopt};
}

Task<TextDeliveryResult> TextInserter::dispatchStagedPaste(
    PasteboardTransaction& transaction, std::string insertionText, std::string recoveryText,
    std::optional<TextInsertionExpectation> expectation,
    std::optional<AccessibilityElement> confirmationElement, TextInsertionTarget target,
    std::function<void()> deliveryDidDispatch, ReasonCallback copyReasonDidResolve) {
    if (isCancelled()) {
        // Nothing was sent: the user's clipboard goes back whatever happens next.
        transaction.restoreIfOwned();
        co_return TextDeliveryResult{TextInsertionResult::failed,
                                     TextDeliveryClipboardDisposition::failed, std::nullopt};
    }
    if (auto reason = dispatchRefusalReason(target)) {
        co_return recoveryEnd(transaction, recoveryText, *reason, copyReasonDidResolve);
    }
    const auto plainTyping = [&] {
        // The staged item is gone, so someone else holds the clipboard: theirs stays.
        return typingFallback(insertionText, target, deliveryDidDispatch, copyReasonDidResolve);
    };
    if (!transaction.ownsStagedContents()) {
        co_return plainTyping();
    }
    const TextDispatchValidation pasteValidation{[this, target, &transaction] {
        if (!environment_.isAccessibilityTrusted()) {
            return false;
        }
        const auto validated = validatedTarget(target);
        return environment_.isAccessibilityTrusted() && validated &&
               validated->classification != TextDeliveryTargetClassification::blocked &&
               validated->evidence == TextInputEvidence::textInput &&
               !environment_.isSecureEventInputEnabled() && transaction.ownsStagedContents();
    }};

    if (environment_.physicalModifiers) {
        trace_->observed(environment_.physicalModifiers());
    }
    std::string route;
    if (isDispatch(environment_.dispatchPasteShortcut(target.processIdentifier, pasteValidation))) {
        route = "shortcut";
    } else {
        if (auto reason = dispatchRefusalReason(target)) {
            co_return recoveryEnd(transaction, recoveryText, *reason, copyReasonDidResolve);
        }
        if (!transaction.ownsStagedContents()) {
            co_return plainTyping();
        }
        if (isDispatch(
                environment_.dispatchPasteMenuAction(target.processIdentifier, pasteValidation))) {
            route = "menu";
        }
    }
    if (!route.empty()) {
        deliveryDidDispatch();
        try {
            co_await environment_.settleAfterPaste();
        } catch (const CancellationError&) {
            // A cancelled settle still finishes the paste: unconfirmed, clipboard given back.
        }
        trace_->route = route;
        co_return co_await finishPasteDispatch(
            transaction, std::move(recoveryText), std::move(expectation),
            std::move(confirmationElement), std::move(copyReasonDidResolve));
    }

    // Neither paste could be sent: type the text instead.
    std::optional<TextDeliveryReason> reason;
    const bool cancelled = isCancelled();
    if (!cancelled) {
        reason = dispatchRefusalReason(target);
        if (!reason) {
            reason = unicodeRefusalReason(target);
        }
    }
    if (cancelled || reason) {
        co_return recoveryEnd(transaction, recoveryText,
                              reason.value_or(TextDeliveryReason::noRouteDispatched),
                              copyReasonDidResolve);
    }
    std::optional<TextDeliveryReason> recorded;
    const TextDispatchValidation typingValidation{[this, target, &recorded] {
        if (auto refusal = unicodeRefusalReason(target)) {
            recorded = refusal;
            return false;
        }
        return true;
    }};
    const auto outcome =
        environment_.dispatchUnicodeText(insertionText, target.processIdentifier, typingValidation);
    if (isDispatch(outcome)) {
        trace_->route = "unicode";
        deliveryDidDispatch();
        co_return completeUnicodeDispatch(
            transaction, recoveryText, TextInsertionResult::typingDispatched, copyReasonDidResolve);
    }
    co_return recoveryEnd(transaction, recoveryText, recorded.value_or(nothingSentReason()),
                          copyReasonDidResolve);
}

Task<TextDeliveryResult>
TextInserter::finishPasteDispatch(PasteboardTransaction& transaction, std::string recoveryText,
                                  std::optional<TextInsertionExpectation> expectation,
                                  std::optional<AccessibilityElement> confirmationElement,
                                  ReasonCallback copyReasonDidResolve) {
    std::optional<bool> confirmed;
    if (!isCancelled() && expectation && confirmationElement) {
        confirmed = co_await confirm(*expectation, *confirmationElement);
    }
    if (confirmed == std::optional<bool>(true)) {
        const auto restored = disposition(transaction.restoreIfOwned());
        if (restored == TextDeliveryClipboardDisposition::failed) {
            copyReasonDidResolve(TextDeliveryReason::clipboardUnavailable);
            co_return TextDeliveryResult{TextInsertionResult::inserted, restored,
                                         TextDeliveryReason::clipboardUnavailable};
        }
        co_return TextDeliveryResult{TextInsertionResult::inserted, restored, std::nullopt};
    }
    co_return completeUnicodeDispatch(transaction, recoveryText,
                                      TextInsertionResult::pasteDispatched, copyReasonDidResolve);
}

TextDeliveryResult
TextInserter::completeUnicodeDispatch(PasteboardTransaction& transaction,
                                      const std::string& recoveryText, TextInsertionResult outcome,
                                      const ReasonCallback& copyReasonDidResolve) {
    const auto restored = disposition(transaction.restoreIfOwned());
    if (restored != TextDeliveryClipboardDisposition::failed) {
        return {outcome, restored, std::nullopt};
    }
    if (writeToClipboard(recoveryText) == TextDeliveryClipboardDisposition::transcriptCopy) {
        return {outcome, TextDeliveryClipboardDisposition::transcriptCopy, std::nullopt};
    }
    copyReasonDidResolve(TextDeliveryReason::clipboardUnavailable);
    return {outcome, TextDeliveryClipboardDisposition::failed,
            TextDeliveryReason::clipboardUnavailable};
}

// MARK: - Delivery road

Task<TextDeliveryResult> TextInserter::deliver(std::string text, bool autoInsert,
                                               std::optional<TextInsertionTarget> target,
                                               std::function<void()> deliveryDidDispatch) {
    co_await serializer_->lock();
    trace_->reset();
    auto reported = std::make_shared<std::optional<TextDeliveryReason>>();
    ReasonCallback keepReason = [reported](TextDeliveryReason reason) { *reported = reason; };
    auto result =
        co_await performSerializedInsertion(std::move(text), autoInsert, std::move(target),
                                            std::move(deliveryDidDispatch), std::move(keepReason));
    serializer_->unlock();
    if (!result.reason) {
        result.reason = *reported;
    }
    co_return result;
}

Task<TextInsertionResult> TextInserter::insertOrCopy(std::string text, bool autoInsert,
                                                     std::optional<TextInsertionTarget> target) {
    std::function<void()> nothing = [] {};
    const auto result =
        co_await deliver(std::move(text), autoInsert, std::move(target), std::move(nothing));
    co_return result.outcome;
}

Task<TextDeliveryResult> TextInserter::performSerializedInsertion(
    std::string text, bool autoInsert, std::optional<TextInsertionTarget> target,
    std::function<void()> deliveryDidDispatch, ReasonCallback copyReasonDidResolve) {
    const TextDeliveryResult cancelled{TextInsertionResult::failed,
                                       TextDeliveryClipboardDisposition::failed, std::nullopt};
    if (isCancelled()) {
        co_return cancelled;
    }
    if (!autoInsert) {
        co_return copyEnd(text, TextDeliveryReason::insertionDisabled, copyReasonDidResolve);
    }
    if (!target) {
        // Where the session hides other applications' windows and keys from this one
        // (Wayland), "no external target" would mislead: say that delivery is unavailable.
        TextDeliveryReason reason = TextDeliveryReason::noExternalTarget;
        if (!environment_.isAccessibilityTrusted()) {
            reason = TextDeliveryReason::accessibilityUnavailable;
        } else if (environment_.isSecureEventInputEnabled()) {
            reason = TextDeliveryReason::secureInput;
        } else if (nothingSentReason() == TextDeliveryReason::keyInjectionUnavailable) {
            reason = TextDeliveryReason::keyInjectionUnavailable;
        }
        co_return copyEnd(text, reason, copyReasonDidResolve);
    }
    if (environment_.isSecureEventInputEnabled()) {
        co_return copyEnd(text, TextDeliveryReason::secureInput, copyReasonDidResolve);
    }
    const TextInsertionTarget settled = co_await settledTarget(std::move(*target));
    trace_->destination = settled.diagnosticDetail();
    if (isCancelled()) {
        co_return cancelled;
    }

    auto validated = validatedTarget(settled);
    bool trusted = environment_.isAccessibilityTrusted();
    const auto mode = TextDeliveryPolicy::decide(
        true, trusted, validated ? std::optional(validated->classification) : std::nullopt,
        validated ? validated->evidence : TextInputEvidence::unresolved, validated.has_value());
    if (mode == TextDeliveryMode::copy) {
        co_return copyEnd(
            text,
            copyReason(trusted, validated.has_value(),
                       validated ? validated->evidence : TextInputEvidence::unresolved),
            copyReasonDidResolve);
    }

    const TextInsertionContext context = validated->element
                                             ? environment_.insertionContext(*validated->element)
                                             : TextInsertionContext::unavailable();
    const std::string insertionText = TextInsertionSpacingPolicy::prepare(text, context);
    const std::string& recoveryText = text;

    validated = validatedTarget(settled);
    trusted = environment_.isAccessibilityTrusted();
    if (!validated || !trusted || validated->evidence != TextInputEvidence::textInput ||
        validated->classification == TextDeliveryTargetClassification::blocked) {
        co_return copyEnd(
            text,
            copyReason(trusted, validated.has_value(),
                       validated ? validated->evidence : TextInputEvidence::unresolved),
            copyReasonDidResolve);
    }

    std::optional<TextInsertionExpectation> expectation;
    std::optional<AccessibilityElement> confirmationElement = validated->element;
    if (validated->classification == TextDeliveryTargetClassification::editable) {
        if (environment_.isSecureEventInputEnabled()) {
            co_return copyEnd(text, TextDeliveryReason::secureInput, copyReasonDidResolve);
        }
        if (!validated->element) {
            co_return copyEnd(text, TextDeliveryReason::focusChanged, copyReasonDidResolve);
        }
        const TextDispatchValidation directValidation{[this, settled] {
            if (!environment_.isAccessibilityTrusted() ||
                environment_.isSecureEventInputEnabled()) {
                return false;
            }
            const auto now = validatedTarget(settled);
            return now && now->classification == TextDeliveryTargetClassification::editable &&
                   now->evidence == TextInputEvidence::textInput;
        }};
        const DirectInsertionAttempt attempt = co_await environment_.directInsertion(
            insertionText, *validated->element, directValidation);
        switch (attempt.kind) {
        case DirectInsertionAttempt::Kind::confirmed:
            trace_->route = "direct";
            deliveryDidDispatch();
            co_return TextDeliveryResult{TextInsertionResult::inserted,
                                         TextDeliveryClipboardDisposition::untouched, std::nullopt};
        case DirectInsertionAttempt::Kind::unconfirmed:
            trace_->route = "direct";
            co_return TextDeliveryResult{TextInsertionResult::deliveryUnconfirmed,
                                         TextDeliveryClipboardDisposition::untouched, std::nullopt};
        case DirectInsertionAttempt::Kind::rejected:
            expectation = attempt.expectation;
            break;
        }
    } else if (validated->element) {
        expectation =
            expectationFor(environment_.observedValue(*validated->element),
                           environment_.observedSelection(*validated->element), insertionText);
    }

    if (isCancelled()) {
        co_return cancelled;
    }
    auto transaction = PasteboardTransaction::make(*environment_.pasteboard);
    if (transaction && transaction->stage(insertionText)) {
        co_return co_await dispatchStagedPaste(
            *transaction, insertionText, recoveryText, std::move(expectation),
            std::move(confirmationElement), settled, std::move(deliveryDidDispatch),
            std::move(copyReasonDidResolve));
    }
    co_return typingFallback(insertionText, settled, deliveryDidDispatch, copyReasonDidResolve);
}

} // namespace vell
