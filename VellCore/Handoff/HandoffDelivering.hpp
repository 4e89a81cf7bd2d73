#pragma once

// The role of a hand-off deliverer: it takes one draft's payload to its destination application
// and says how that went. Linux has no deliverer yet, so nothing implements this; it fixes the
// shape one will have. Called from the draft store's owner; `deliver` may run on any executor.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Handoff/HandoffDelivery.hpp"
#include "VellCore/Handoff/HandoffDestination.hpp"
#include "VellCore/Handoff/HandoffDraft.hpp"

#include <functional>

namespace vell {

class HandoffDelivering {
public:
    virtual ~HandoffDelivering() = default;

    // The destination this deliverer sends to.
    virtual HandoffDestination destination() const = 0;
    // Delivers one payload, reporting each step it reaches. Throws CancellationError when
    // cancelled; any other trouble ends in a `failed` or `unconfirmed` result.
    virtual Task<HandoffDeliveryResult>
    deliver(HandoffPayload payload, std::function<void(HandoffDeliveryStage)> progress) = 0;
};

} // namespace vell
