#pragma once

// The five Parakeet recognition models that run through the on-device speech engine, and the
// way to their engine. Their models are compiled model bundles: on a host that cannot load
// those (every Linux host), each descriptor carries the host's sentence as its
// `unavailableReason`, so no screen offers to download or use them.

#include "VellCore/Models/ASRModelDescriptor.hpp"
#include "VellCore/Models/HostEnvironment.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellLocalASR/Parakeet/ParakeetEngine.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vell::LocalASRModelCatalog {

inline constexpr std::string_view auxiliaryCTCModelID = VocabularyModelIDs::parakeetCTC110MBooster;
inline constexpr std::string_view turboBiasModelID = VocabularyModelIDs::parakeetV2TurboBiasJoint;

const VocabularyCapabilities& unsupportedVocabularyCapabilities();

// The five descriptors in catalogue order, as this machine sees them (made once).
const std::vector<ASRModelDescriptor>& descriptors();
// The same for the given host's facts.
std::vector<ASRModelDescriptor> descriptors(const HostEnvironment& host);

// The first descriptor with the id; absent for any other id.
std::optional<ASRModelDescriptor> descriptor(std::string_view id);

// A new engine for a Parakeet id and its installed folder; absent for an unknown id or without
// a model folder. Loads nothing.
std::shared_ptr<ASREngine>
makeEngine(std::string_view modelID, const std::optional<std::filesystem::path>& modelDirectory,
           std::optional<std::filesystem::path> auxiliaryVocabularyDirectory,
           std::optional<std::filesystem::path> turboBiasVocabularyDirectory,
           ParakeetEngine::Environment environment);

} // namespace vell::LocalASRModelCatalog
