#include "VellLocalDiarization/Catalog/LocalDiarizationCatalog.hpp"

#include "VellCore/Models/ModelIDs.hpp"
#include "VellLocalDiarization/LSEEND/LSEENDDiarizationEngine.hpp"
#include "VellLocalDiarization/Nemotron/Nemotron3DiarizationEngine.hpp"
#include "VellLocalDiarization/Pyannote/AdditionalDiarizationEngine.hpp"

namespace vell::LocalDiarizationCatalog {
namespace {

DiarizationModelDescriptor model(std::string_view id, std::string name, std::string detail,
                                 std::string runtime, std::optional<std::int64_t> speakers,
                                 bool streaming, std::int64_t bytes, int speed, int accuracy,
                                 std::optional<bool> recommended) {
    DiarizationModelDescriptor d;
    d.id = std::string(id);
    d.displayName = std::move(name);
    d.detail = std::move(detail);
    d.runtime = std::move(runtime);
    d.maximumSpeakers = speakers;
    d.isStreaming = streaming;
    d.approximateDownloadBytes = bytes;
    d.speedRating = speed;
    d.accuracyRating = accuracy;
    d.isRecommended = recommended;
    return d;
}

} // namespace

const std::vector<DiarizationModelDescriptor>& allDescriptors() {
    static const std::vector<DiarizationModelDescriptor> list = {
        model(DiarizationModelIDs::nemotron3Fast32, "Nemotron 3 Diarization",
              "Speaker labels for up to eight voices, including overlapping speech.",
              "On-device \u00b7 Core ML", 8, true, 199'100'000, 5, 5, true),
        model(DiarizationModelIDs::lsEENDDihard3, "LS-EEND DIHARD3",
              "Lightweight 100 ms streaming diarization for noisy audio, overlap, and up to ten "
              "speakers.",
              "On-device \u00b7 Core ML", 10, true, 45'000'000, 5, 5, false),
        model(DiarizationModelIDs::sortformer, "Sortformer",
              "Stable speaker identities for calls with up to four people.",
              "On-device \u00b7 Core ML/ANE", 4, true, 190'000'000, 4, 4, std::nullopt),
        model(DiarizationModelIDs::pyannoteOffline, "Pyannote Offline",
              "Best batch quality for completed recordings.", "On-device \u00b7 Core ML",
              std::nullopt, false, 95'000'000, 4, 5, std::nullopt),
        model(DiarizationModelIDs::pyannoteStreaming, "Pyannote Streaming",
              "Legacy pipeline with speaker enrollment support.", "On-device \u00b7 Core ML",
              std::nullopt, true, 65'000'000, 2, 2, std::nullopt),
    };
    return list;
}

const std::vector<DiarizationModelDescriptor>& descriptors() {
    static const std::vector<DiarizationModelDescriptor> list = [] {
        std::vector<DiarizationModelDescriptor> offered;
        for (const auto& d : allDescriptors()) {
            if (d.id == DiarizationModelIDs::nemotron3Fast32 ||
                d.id == DiarizationModelIDs::lsEENDDihard3 ||
                d.id == DiarizationModelIDs::pyannoteOffline) {
                offered.push_back(d);
            }
        }
        return offered;
    }();
    return list;
}

std::optional<DiarizationModelDescriptor> descriptor(std::string_view id) {
    for (const auto& d : descriptors()) {
        if (d.id == id) {
            return d;
        }
    }
    return std::nullopt;
}

std::optional<std::string> unavailableReason(const HostEnvironment& host) {
    return host.runtime(ModelRuntimeKind::coreML).unavailableReason;
}

std::shared_ptr<DiarizationEngine>
makeEngine(std::string_view modelID, const std::optional<std::filesystem::path>& modelDirectory,
           Environment environment) {
    std::optional<DiarizationModelDescriptor> found = descriptor(modelID);
    if (!found || !modelDirectory) {
        return nullptr;
    }
    if (modelID == DiarizationModelIDs::nemotron3Fast32) {
        return std::make_shared<Nemotron3DiarizationEngine>(
            std::move(*found), *modelDirectory,
            Nemotron3DiarizationEngine::Environment{environment.speech, environment.converters,
                                                    environment.target, environment.clock});
    }
    if (modelID == DiarizationModelIDs::lsEENDDihard3) {
        return std::make_shared<LSEENDDiarizationEngine>(
            std::move(*found), *modelDirectory,
            LSEENDDiarizationEngine::Environment{environment.speech, environment.target,
                                                 environment.clock});
    }
    if (modelID == DiarizationModelIDs::pyannoteOffline) {
        return std::make_shared<AdditionalDiarizationEngine>(
            std::move(*found), DiarizationBackend::pyannoteOffline, *modelDirectory,
            AdditionalDiarizationEngine::Environment{environment.speech, environment.target});
    }
    return nullptr;
}

} // namespace vell::LocalDiarizationCatalog
