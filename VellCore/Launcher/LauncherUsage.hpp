#pragma once

// How often and when a launcher result was used. JSON keys "count" and "lastUsed", both
// required.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstdint>

namespace vell {

struct LauncherUsage {
    // At most 10,000 when counted by `LauncherSettings::recordUse`.
    std::int64_t count = 0;
    Date lastUsed;

    friend bool operator==(const LauncherUsage&, const LauncherUsage&) = default;
};

void encode(JSONEncoder& encoder, const LauncherUsage& usage);
void decode(const JSONDecoder& decoder, LauncherUsage& usage);

} // namespace vell
