#pragma once

// The built-in live-recognition profile of each model that is driven live, the lookups the app
// model and the recognisers make, and the tolerances progressive recognition judges its
// observed audio by. Immutable; any thread.

#include "VellCore/Recognition/LiveRecognitionProfile.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vell::RecognitionTuning {

// Observed audio may be this much shorter than the finished recording (exactly this counts).
inline constexpr double observerDurationTolerance = 0.04;
// Observed audio may be this much longer than the finished recording (exactly this counts).
inline constexpr double observerTrailingTolerance = 1.0;
// Largest gap or overlap, either way, between a frame's time and the end of the previous frame
// before the observed stream counts as discontinuous.
inline constexpr double observerDiscontinuityTolerance = 0.002;
// Added to every bound `boundedRequestDuration` returns.
inline constexpr double requestReaderSlack = 0.001;

// The chunking every built-in profile shares.
SpeechChunkingConfiguration standardChunking();

// Model identifier (matched whole, letter case included) to its profile; built once.
const std::map<std::string, LiveRecognitionProfile, std::less<>>& profiles();

// The model's profile when it is recognised progressively during dictation.
std::optional<LiveRecognitionProfile> dictationProfile(std::string_view modelID);
// The model's profile when it is recognised live during meetings.
std::optional<LiveRecognitionProfile> meetingProfile(std::string_view modelID);
// The model's own request limit when it has a profile (whatever its flags), else `declared`;
// plus `requestReaderSlack`.
double boundedRequestDuration(std::string_view modelID, double declared);

} // namespace vell::RecognitionTuning
