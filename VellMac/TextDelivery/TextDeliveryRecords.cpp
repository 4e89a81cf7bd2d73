#include "VellMac/TextDelivery/TextDeliveryRecords.hpp"

#include "VellMac/TextDelivery/TextDestinationResolver.hpp"

#include "VellCore/Text/UTF8.hpp"

#include <array>
#include <utility>

namespace vell {

namespace {

constexpr std::array<std::pair<TextDeliveryClipboardDisposition, std::string_view>, 5>
    dispositionNames{{
        {TextDeliveryClipboardDisposition::untouched, "untouched"},
        {TextDeliveryClipboardDisposition::restored, "restored"},
        {TextDeliveryClipboardDisposition::transcriptCopy, "transcriptCopy"},
        {TextDeliveryClipboardDisposition::superseded, "superseded"},
        {TextDeliveryClipboardDisposition::failed, "failed"},
    }};

} // namespace

std::string_view rawValue(TextDeliveryClipboardDisposition disposition) {
    for (const auto& [value, name] : dispositionNames) {
        if (value == disposition) {
            return name;
        }
    }
    return "failed";
}

std::optional<TextDeliveryClipboardDisposition> clipboardDispositionFromRaw(std::string_view raw) {
    for (const auto& [value, name] : dispositionNames) {
        if (name == raw) {
            return value;
        }
    }
    return std::nullopt;
}

std::string_view caseName(TextInputEvidence evidence) {
    switch (evidence) {
    case TextInputEvidence::textInput:
        return "textInput";
    case TextInputEvidence::nonInput:
        return "nonInput";
    case TextInputEvidence::unresolved:
        return "unresolved";
    }
    return "unresolved";
}

std::string_view caseName(TextDeliveryTargetClassification classification) {
    switch (classification) {
    case TextDeliveryTargetClassification::editable:
        return "editable";
    case TextDeliveryTargetClassification::unknown:
        return "unknown";
    case TextDeliveryTargetClassification::blocked:
        return "blocked";
    }
    return "unknown";
}

std::string_view caseName(TextDeliveryReason reason) {
    switch (reason) {
    case TextDeliveryReason::insertionDisabled:
        return "insertionDisabled";
    case TextDeliveryReason::accessibilityUnavailable:
        return "accessibilityUnavailable";
    case TextDeliveryReason::secureInput:
        return "secureInput";
    case TextDeliveryReason::noExternalTarget:
        return "noExternalTarget";
    case TextDeliveryReason::noTextDestination:
        return "noTextDestination";
    case TextDeliveryReason::targetBlocked:
        return "targetBlocked";
    case TextDeliveryReason::focusChanged:
        return "focusChanged";
    case TextDeliveryReason::noRouteDispatched:
        return "noRouteDispatched";
    case TextDeliveryReason::clipboardUnavailable:
        return "clipboardUnavailable";
    case TextDeliveryReason::keyInjectionUnavailable:
        return "keyInjectionUnavailable";
    }
    return "noRouteDispatched";
}

std::string_view caseName(TextInsertionResult result) {
    switch (result) {
    case TextInsertionResult::inserted:
        return "inserted";
    case TextInsertionResult::pasteDispatched:
        return "pasteDispatched";
    case TextInsertionResult::typingDispatched:
        return "typingDispatched";
    case TextInsertionResult::deliveryUnconfirmed:
        return "deliveryUnconfirmed";
    case TextInsertionResult::copiedOnly:
        return "copiedOnly";
    case TextInsertionResult::failed:
        return "failed";
    }
    return "failed";
}

std::string TextInsertionTarget::diagnosticDetail() const {
    std::string detail = "input=";
    detail += caseName(inputEvidence);
    detail += " classification=";
    detail += caseName(classification);
    detail += " ";
    detail += destination ? destination->diagnostics.diagnosticValue() : "focus=injected";
    return detail;
}

std::optional<std::string> TextInsertionValuePolicy::replacing(platform::TextRange range,
                                                               std::string_view value,
                                                               std::string_view text) {
    if (range.location < 0 || range.length < 0) {
        return std::nullopt;
    }
    const auto start = text::utf8Offset(value, static_cast<std::size_t>(range.location));
    const auto end =
        text::utf8Offset(value, static_cast<std::size_t>(range.location + range.length));
    if (!start || !end) {
        return std::nullopt;
    }
    std::string result(value.substr(0, *start));
    result += text;
    result += value.substr(*end);
    return result;
}

} // namespace vell
