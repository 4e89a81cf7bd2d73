#pragma once

// What happened to a hand-off once the user sent it: where a draft's delivery stands, the step a
// running delivery has reached, what a deliverer returns, and the lasting receipt of a finished
// hand-off. Plain values, usable on any thread.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Handoff/HandoffDestination.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace vell {

enum class HandoffDeliveryStatus { unsent, dispatching, draftReady, unconfirmed, failed };

template <> struct RawValues<HandoffDeliveryStatus> {
    static constexpr std::pair<HandoffDeliveryStatus, std::string_view> table[] = {
        {HandoffDeliveryStatus::unsent, "unsent"},
        {HandoffDeliveryStatus::dispatching, "dispatching"},
        {HandoffDeliveryStatus::draftReady, "draftReady"},
        {HandoffDeliveryStatus::unconfirmed, "unconfirmed"},
        {HandoffDeliveryStatus::failed, "failed"}};
};

// True after which the task may already have reached the destination application, so the user
// has to look there before sending again (dispatching, draftReady, unconfirmed).
bool requiresCheckingDestination(HandoffDeliveryStatus status);

// The step of a running delivery; its raw value is the label shown to the user.
enum class HandoffDeliveryStage { opening, preparing, attaching, submitting };

template <> struct RawValues<HandoffDeliveryStage> {
    static constexpr std::pair<HandoffDeliveryStage, std::string_view> table[] = {
        {HandoffDeliveryStage::opening, "Opening destination"},
        {HandoffDeliveryStage::preparing, "Preparing conversation"},
        {HandoffDeliveryStage::attaching, "Adding captures"},
        {HandoffDeliveryStage::submitting, "Sending"}};
};

enum class HandoffHistoryOutcome { sent, failed, cancelled, unconfirmed };

template <> struct RawValues<HandoffHistoryOutcome> {
    static constexpr std::pair<HandoffHistoryOutcome, std::string_view> table[] = {
        {HandoffHistoryOutcome::sent, "sent"},
        {HandoffHistoryOutcome::failed, "failed"},
        {HandoffHistoryOutcome::cancelled, "cancelled"},
        {HandoffHistoryOutcome::unconfirmed, "unconfirmed"}};
};

// The record of one finished hand-off.
struct HandoffReceipt {
    // The draft that was handed off.
    UUID draftID;
    // Where it went.
    HandoffDestination destination = HandoffDestination::chatGPT;
    // When the receipt was made.
    Date deliveredAt;
    // The link of the chat that received the task.
    std::optional<URL> targetURL;
    // That chat's title; at most 100 characters when made by the constructor.
    std::optional<std::string> conversationTitle;
    // The task text that was sent (never cut).
    std::optional<std::string> text;
    // How it ended; absent means sent.
    std::optional<HandoffHistoryOutcome> outcome;
    // An explanation; at most 300 characters when made by the constructor.
    std::optional<std::string> detail;

    static constexpr std::size_t maximumTitleCharacters = 100;
    static constexpr std::size_t maximumDetailCharacters = 300;

    // For decoding.
    HandoffReceipt() = default;
    // A receipt made now (`now` is the wall clock's time): the title and the detail cut to
    // their limits, everything else stored as given.
    HandoffReceipt(UUID draftID, HandoffDestination destination, std::optional<URL> targetURL,
                   std::optional<std::string> conversationTitle, std::optional<std::string> text,
                   std::optional<HandoffHistoryOutcome> outcome, std::optional<std::string> detail,
                   Date now);

    // `outcome`, or `sent` when there is none: wherever outcomes are compared a receipt without
    // one counts as sent.
    HandoffHistoryOutcome resolvedOutcome() const {
        return outcome.value_or(HandoffHistoryOutcome::sent);
    }

    // All fields; texts by canonical equivalence.
    friend bool operator==(const HandoffReceipt& a, const HandoffReceipt& b);
};

// "draftID", "destination" and "deliveredAt" required; the optionals omitted when absent and
// read as absent when missing or null. Decoding cuts nothing and fills in no outcome.
void encode(JSONEncoder& encoder, const HandoffReceipt& receipt);
void decode(const JSONDecoder& decoder, HandoffReceipt& receipt);

// What one delivery attempt returns.
struct HandoffDeliveryResult {
    // The task was sent; the receipt records it.
    struct Sent {
        HandoffReceipt receipt;
    };
    // The task stands ready in the destination without having been sent.
    struct DraftReady {
        std::string detail;
    };
    struct Failed {
        std::string detail;
    };
    // The delivery ended without confirmation that the task arrived.
    struct Unconfirmed {
        std::string detail;
    };

    std::variant<Sent, DraftReady, Failed, Unconfirmed> value;

    static HandoffDeliveryResult sent(HandoffReceipt receipt) { return {Sent{std::move(receipt)}}; }
    static HandoffDeliveryResult draftReady(std::string detail) {
        return {DraftReady{std::move(detail)}};
    }
    static HandoffDeliveryResult failed(std::string detail) { return {Failed{std::move(detail)}}; }
    static HandoffDeliveryResult unconfirmed(std::string detail) {
        return {Unconfirmed{std::move(detail)}};
    }

    // Same case and equal payload.
    friend bool operator==(const HandoffDeliveryResult& a, const HandoffDeliveryResult& b);
};

} // namespace vell
