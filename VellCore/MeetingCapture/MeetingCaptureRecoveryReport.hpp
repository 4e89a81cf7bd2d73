#pragma once

#include "VellCore/MeetingCapture/MeetingCaptureArtifact.hpp"

#include <cstdint>
#include <vector>

namespace vell {

// What a recovery of pending captures found: the finished captures recovered from session
// folders that still await processing, and how many sessions could not be recovered. Starts
// empty; the recovery fills it. In memory only.
struct MeetingCaptureRecoveryReport {
    std::vector<MeetingCaptureArtifact> pending;
    std::int64_t failureCount = 0;
};

} // namespace vell
