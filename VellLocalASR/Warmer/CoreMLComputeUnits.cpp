#include "VellLocalASR/Warmer/CoreMLComputeUnits.hpp"

#include "VellCore/Models/ModelIDs.hpp"

namespace vell::CoreMLComputeUnits {

ComputeUnitsPolicy policy(std::string_view id) {
    if (id == ASRModelIDs::parakeetV2 || id == ASRModelIDs::parakeetV3 ||
        id == ASRModelIDs::parakeetUltra || id == ASRModelIDs::parakeetTDTCTC110M ||
        id == ASRModelIDs::parakeetJapanese) {
        return ComputeUnitsPolicy::cpuAndNeuralEngine;
    }
    if (id == DiarizationModelIDs::lsEENDDihard3) {
        return ComputeUnitsPolicy::cpuOnly;
    }
    if (id == DiarizationModelIDs::nemotron3Fast32 || id == DiarizationModelIDs::pyannoteOffline ||
        id == DiarizationModelIDs::pyannoteStreaming) {
        return ComputeUnitsPolicy::all;
    }
    return ComputeUnitsPolicy::cpuAndNeuralEngine;
}

platform::ComputeUnits mlComputeUnits(ComputeUnitsPolicy policy) {
    switch (policy) {
    case ComputeUnitsPolicy::cpuOnly:
        return platform::ComputeUnits::cpuOnly;
    case ComputeUnitsPolicy::cpuAndGPU:
        return platform::ComputeUnits::cpuAndGPU;
    case ComputeUnitsPolicy::cpuAndNeuralEngine:
        return platform::ComputeUnits::cpuAndNeuralEngine;
    case ComputeUnitsPolicy::all:
        return platform::ComputeUnits::all;
    }
    return platform::ComputeUnits::all;
}

platform::ComputeUnits mlComputeUnits(std::string_view modelID) {
    return mlComputeUnits(policy(modelID));
}

} // namespace vell::CoreMLComputeUnits
