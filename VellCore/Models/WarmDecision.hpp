#pragma once

// Whether an installed model must be warmed again: the key of its last successful warm-up
// against the key computed for it now. The first differing field names the reason, so an OS
// update, a new asset revision, a moved model folder or a changed compute-unit policy each
// cause exactly one new warm-up.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Models/WarmKey.hpp"
#include "VellCore/Models/WarmReason.hpp"

#include <optional>

namespace vell {

// What the store remembers of one successful warm-up.
struct WarmRecord {
    WarmKey key;
    Date warmedAt;
    // Seconds the warm-up took.
    double observedDuration = 0;

    friend bool operator==(const WarmRecord&, const WarmRecord&) = default;
};

// Keys "key", "warmedAt", "observedDuration", all required.
void encode(JSONEncoder& encoder, const WarmRecord& record);
void decode(const JSONDecoder& decoder, WarmRecord& record);

struct WarmDecision {
    bool shouldWarm = false;
    WarmReason reason = WarmReason::notInstalled;
    // The recorded duration of the last warm-up, when one is recorded.
    std::optional<double> expectedDuration;

    friend bool operator==(const WarmDecision&, const WarmDecision&) = default;
};

WarmDecision decideWarm(bool isInstalled, bool launchedByLoginItem,
                        const std::optional<WarmRecord>& record, const WarmKey& currentKey);

} // namespace vell
