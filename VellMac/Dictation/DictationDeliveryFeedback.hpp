#pragma once

// The facts of one text delivery or transcript copy, and every text derived from them: the
// title and detail the dictation page and the menu show, whether the page shows them at all,
// and the one-line summary the event log keeps. Pure values; any thread.

#include "VellMac/TextDelivery/TextDeliveryRecords.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vell {

std::string_view rawValue(TextDeliveryReason reason);
std::optional<TextDeliveryReason> textDeliveryReasonFromRaw(std::string_view raw);
// The sentence the detail texts use for a reason.
std::string_view reasonSentence(TextDeliveryReason reason);

struct DictationDeliveryFeedback {
    enum class Operation { delivery, clipboardCleanup, copy };

    TextInsertionResult outcome = TextInsertionResult::failed;
    std::optional<TextDeliveryReason> reason;
    Operation operation = Operation::delivery;
    TextDeliveryClipboardDisposition clipboard = TextDeliveryClipboardDisposition::untouched;

    std::string title() const;
    std::string detail() const;
    bool showsOnDictationPage() const;
    // "outcome=… reason=… operation=… clipboard=…".
    std::string diagnosticDetail() const;

    friend bool operator==(const DictationDeliveryFeedback&,
                           const DictationDeliveryFeedback&) = default;
};

std::string_view rawValue(DictationDeliveryFeedback::Operation operation);
std::optional<DictationDeliveryFeedback::Operation> deliveryOperationFromRaw(std::string_view raw);

} // namespace vell

template <> struct std::hash<vell::TextDeliveryReason> {
    std::size_t operator()(vell::TextDeliveryReason reason) const noexcept {
        return std::hash<std::string_view>{}(vell::rawValue(reason));
    }
};
template <> struct std::hash<vell::DictationDeliveryFeedback::Operation> {
    std::size_t operator()(vell::DictationDeliveryFeedback::Operation operation) const noexcept {
        return std::hash<std::string_view>{}(vell::rawValue(operation));
    }
};
