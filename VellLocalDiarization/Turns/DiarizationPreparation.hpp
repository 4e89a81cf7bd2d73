#pragma once

// What the streaming diarization engines share of preparation: the progress values and the
// wait of a caller that finds another preparation of the same engine in flight.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Models/EngineReadiness.hpp"
#include "VellCore/Protocols/ModelPreparationProgressHandler.hpp"

#include <functional>

namespace vell::DiarizationPreparation {

inline constexpr double pollSeconds = 0.1;

// {1.0, ready, "Diarization model ready"}.
ModelPreparationProgress ready();
// {no fraction, checking, "Checking " + display name}.
ModelPreparationProgress checking(const std::string& displayName);
void report(const ModelPreparationProgressHandler& progress, const ModelPreparationProgress& value);

// While `state` is `preparing`, sleeps 100 ms on `clock` and looks again (cancellable). Throws
// VellError (modelUnavailable, the stored message, cause coreMLLoadFailed) when the other
// preparation failed. True when it ended with the model loaded (`isLoaded`); false when the
// caller should load itself. `state` is read on the calling engine's executor.
Task<bool> waitForOtherPreparation(const EngineReadiness& state, Clock& clock,
                                   std::function<bool()> isLoaded);

} // namespace vell::DiarizationPreparation
