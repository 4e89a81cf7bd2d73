#include "VellCore/Handoff/HandoffDelivery.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Graphemes.hpp"

namespace vell {
namespace {

std::optional<std::string> cut(const std::optional<std::string>& text, std::size_t characters) {
    if (!text)
        return std::nullopt;
    return std::string(text::graphemePrefix(*text, characters));
}

} // namespace

bool requiresCheckingDestination(HandoffDeliveryStatus status) {
    switch (status) {
    case HandoffDeliveryStatus::dispatching:
    case HandoffDeliveryStatus::draftReady:
    case HandoffDeliveryStatus::unconfirmed:
        return true;
    case HandoffDeliveryStatus::unsent:
    case HandoffDeliveryStatus::failed:
        return false;
    }
    return false;
}

HandoffReceipt::HandoffReceipt(UUID draftID, HandoffDestination destination,
                               std::optional<URL> targetURL,
                               std::optional<std::string> conversationTitle,
                               std::optional<std::string> text,
                               std::optional<HandoffHistoryOutcome> outcome,
                               std::optional<std::string> detail, Date now)
    : draftID(draftID), destination(destination), deliveredAt(now), targetURL(std::move(targetURL)),
      conversationTitle(cut(conversationTitle, maximumTitleCharacters)), text(std::move(text)),
      outcome(outcome), detail(cut(detail, maximumDetailCharacters)) {}

bool operator==(const HandoffReceipt& a, const HandoffReceipt& b) {
    return a.draftID == b.draftID && a.destination == b.destination &&
           a.deliveredAt == b.deliveredAt && a.targetURL == b.targetURL &&
           equalValues(a.conversationTitle, b.conversationTitle) && equalValues(a.text, b.text) &&
           a.outcome == b.outcome && equalValues(a.detail, b.detail);
}

void encode(JSONEncoder& encoder, const HandoffReceipt& receipt) {
    encoder.field("draftID", receipt.draftID);
    encoder.field("destination", receipt.destination);
    encoder.field("deliveredAt", receipt.deliveredAt);
    encoder.field("targetURL", receipt.targetURL);
    encoder.field("conversationTitle", receipt.conversationTitle);
    encoder.field("text", receipt.text);
    encoder.field("outcome", receipt.outcome);
    encoder.field("detail", receipt.detail);
}

void decode(const JSONDecoder& decoder, HandoffReceipt& receipt) {
    decoder.field("draftID", receipt.draftID);
    decoder.field("destination", receipt.destination);
    decoder.field("deliveredAt", receipt.deliveredAt);
    decoder.field("targetURL", receipt.targetURL);
    decoder.field("conversationTitle", receipt.conversationTitle);
    decoder.field("text", receipt.text);
    decoder.field("outcome", receipt.outcome);
    decoder.field("detail", receipt.detail);
}

bool operator==(const HandoffDeliveryResult& a, const HandoffDeliveryResult& b) {
    using R = HandoffDeliveryResult;
    if (a.value.index() != b.value.index())
        return false;
    if (const auto* sent = std::get_if<R::Sent>(&a.value))
        return sent->receipt == std::get<R::Sent>(b.value).receipt;
    auto detail = [](const R& result) -> const std::string& {
        if (const auto* ready = std::get_if<R::DraftReady>(&result.value))
            return ready->detail;
        if (const auto* failed = std::get_if<R::Failed>(&result.value))
            return failed->detail;
        return std::get<R::Unconfirmed>(result.value).detail;
    };
    return equalValues(detail(a), detail(b));
}

} // namespace vell
