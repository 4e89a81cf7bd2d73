#pragma once

// Why the model store's warmer warms a model or skips it. Raw values are the case names; the
// JSON form is the raw value; hashing goes by the raw value.

#include "VellCore/JSON/JSONFwd.hpp"

#include <optional>
#include <string_view>

namespace vell {

enum class WarmReason {
    osBuildChanged,      // the recorded warm-up was made under another OS build
    assetChanged,        // ... for another asset revision
    pathChanged,         // ... at another install path
    computeUnitsChanged, // ... differs only in its compute units
    neverWarmed,         // no warm-up is recorded
    alreadyWarm,         // the recorded warm-up matches the current key
    userRequested,       // the user asked for it
    launchedByLoginItem, // the application was started at login
    notInstalled,        // the model is not installed
};

std::string_view rawValue(WarmReason reason);
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <> std::optional<WarmReason> fromRawValue<WarmReason>(std::string_view text);
// Whether the reason leads to a warm-up (`began`) rather than a skip.
bool leadsToWarmUp(WarmReason reason);

void encode(JSONEncoder& encoder, WarmReason reason);
void decode(const JSONDecoder& decoder, WarmReason& reason);

} // namespace vell
