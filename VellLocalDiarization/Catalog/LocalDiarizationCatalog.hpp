#pragma once

// Every speaker-diarization model the application knows, the ones the user may choose, and the
// engine for a chosen one. These models are compiled model bundles: on a host that cannot load
// those (every Linux host), the app model must not offer them, and `isRunnable` says so from
// the host's own facts.

#include "VellCore/Models/DiarizationModelDescriptor.hpp"
#include "VellCore/Models/HostEnvironment.hpp"
#include "VellCore/Protocols/DiarizationEngine.hpp"
#include "VellPlatform/SpeechEngine/AudioSampleRateConverter.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngine.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vell {
class Clock;
class Executor;
} // namespace vell

namespace vell::LocalDiarizationCatalog {

// The five described models.
const std::vector<DiarizationModelDescriptor>& allDescriptors();
// The three offered to the user: Nemotron 3, LS-EEND, Pyannote Offline.
const std::vector<DiarizationModelDescriptor>& descriptors();
// An offered model by id; described-only models and unknown ids give nothing.
std::optional<DiarizationModelDescriptor> descriptor(std::string_view id);

// Why none of these models can run on `host`; absent where they can.
std::optional<std::string> unavailableReason(const HostEnvironment& host);

struct Environment {
    platform::SpeechEngine& speech;
    platform::AudioSampleRateConverterFactory& converters;
    Executor& target;
    Clock& clock;
};

// An unprepared engine for an offered model and its folder; nothing otherwise.
std::shared_ptr<DiarizationEngine>
makeEngine(std::string_view modelID, const std::optional<std::filesystem::path>& modelDirectory,
           Environment environment);

} // namespace vell::LocalDiarizationCatalog
