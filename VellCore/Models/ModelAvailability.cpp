#include "VellCore/Models/ModelAvailability.hpp"

#include <type_traits>

namespace vell {

using State = ModelAssetState::Case;

ModelAvailability ModelAvailabilityMap::operator[](const std::string& modelID) const {
    if (const auto found = entries.find(modelID); found != entries.end()) {
        return found->second;
    }
    return ModelAvailability{modelID, ModelAssetState::absent(), std::nullopt, std::nullopt};
}

void ModelAvailabilityMap::set(const std::string& modelID, ModelAvailability record) {
    entries.insert_or_assign(modelID, std::move(record));
}

ModelAssetState ModelAvailabilityMap::state(const std::string& modelID) const {
    return (*this)[modelID].state;
}

std::vector<std::string> ModelAvailabilityMap::busyModelIDs() const {
    std::vector<std::string> busy; // std::map keeps keys in ascending byte order
    for (const auto& [modelID, record] : entries) {
        const State kind = record.state.kind();
        if (kind == State::downloading || kind == State::warming || kind == State::staged) {
            busy.push_back(modelID);
        }
    }
    return busy;
}

const std::string& ModelAvailabilityEvent::modelID() const {
    return std::visit([](const auto& value) -> const std::string& { return value.modelID; },
                      payload_);
}

namespace {

// A load failure the runtime raised leaves the installed files usable: back to cold.
ModelAssetState afterLoadFailure(const ModelStoreError& error) {
    if (error.kind() == ModelStoreError::Case::coreMLLoad ||
        error.kind() == ModelStoreError::Case::runtimeLoad) {
        return ModelAssetState::cold();
    }
    return ModelAssetState::failed(error);
}

void applyInstall(ModelAvailability& record, const InstallEvent::Kind& kind) {
    using K = InstallEvent::Kind::Case;
    switch (kind.kind()) {
    case K::queued:
        record.state = ModelAssetState::downloading(DownloadProgress{});
        return;
    case K::began:
        record.state = ModelAssetState::downloading(DownloadProgress{
            .completedBytes = 0,
            .totalBytes = *kind.totalBytes(),
            .bytesPerSecond = std::nullopt,
            .completedFiles = 0,
            .totalFiles = *kind.totalFiles(),
        });
        return;
    case K::progressed:
        record.state = ModelAssetState::downloading(*kind.progress());
        return;
    case K::verifying:
        record.state = ModelAssetState::staged();
        return;
    case K::promoted:
        record.state = ModelAssetState::cold();
        return;
    case K::failed:
        // An install failure stays a failure even when it carries a load error.
        record.state = ModelAssetState::failed(*kind.error());
        return;
    case K::cancelled:
        // Cancelling never takes away an install that already existed.
        if (!record.state.isInstalled()) {
            record.state = ModelAssetState::absent();
        }
        return;
    }
}

void applyWarm(ModelAvailability& record, const WarmEvent::Kind& kind) {
    if (const auto* began = kind.beganValue()) {
        if (record.state.isInstalled()) {
            record.state = ModelAssetState::warming(began->startedAt);
        }
    } else if (const auto* ready = kind.readyValue()) {
        record.state = ModelAssetState::warm(ready->key);
        record.observedWarmDuration = ready->duration;
    } else if (const auto* error = kind.failedValue()) {
        record.state = afterLoadFailure(*error);
    }
}

void applyObserved(ModelAvailability& record, const ModelAvailabilityEvent::Observed& observed) {
    record.lastVerifiedAt = observed.at;
    const State current = record.state.kind();
    const State seen = observed.state.kind();
    switch (current) {
    case State::absent:
    case State::cold:
    case State::failed:
        record.state = observed.state;
        return;
    case State::downloading:
    case State::staged:
    case State::warming:
        return; // never interrupt work in progress
    case State::warm:
        // Files still installed keep the loaded model and its key.
        if (seen == State::absent || seen == State::downloading || seen == State::staged ||
            seen == State::failed) {
            record.state = observed.state;
        }
        return;
    }
}

} // namespace

namespace ModelAvailabilityReducer {

ModelAvailabilityMap reduce(const ModelAvailabilityMap& map, const ModelAvailabilityEvent& event) {
    ModelAvailabilityMap result = map;
    result.modify(event.modelID(), [&](ModelAvailability& record) {
        std::visit(
            [&](const auto& payload) {
                using T = std::decay_t<decltype(payload)>;
                if constexpr (std::is_same_v<T, InstallEvent>) {
                    applyInstall(record, payload.kind);
                } else if constexpr (std::is_same_v<T, WarmEvent>) {
                    applyWarm(record, payload.kind);
                } else if constexpr (std::is_same_v<T, ModelAvailabilityEvent::Observed>) {
                    applyObserved(record, payload);
                } else if constexpr (std::is_same_v<T, ModelAvailabilityEvent::LoadFailed>) {
                    record.state = afterLoadFailure(payload.error);
                } else {
                    record.state = ModelAssetState::absent();
                    record.observedWarmDuration.reset();
                }
            },
            event.payload());
    });
    return result;
}

CaptureVerdict verdict(const VerdictQuery& query, const ModelAvailabilityMap& map) {
    using E = ModelStoreError;
    if (!query.descriptorExists) {
        return CaptureVerdict::refuse(E::ManifestUnavailable{query.modelID});
    }
    if (query.unavailableReason) {
        return CaptureVerdict::refuse(E::ModelUnsupported{query.modelID, *query.unavailableReason});
    }
    if (query.minimumMacOSMajorVersion &&
        query.hostMacOSMajorVersion < *query.minimumMacOSMajorVersion) {
        return CaptureVerdict::refuse(
            E::UnsupportedOS{*query.minimumMacOSMajorVersion, query.hostMacOSMajorVersion});
    }
    if (!query.supportsLanguage) {
        return CaptureVerdict::refuse(E::LanguageUnsupported{query.modelID, query.language});
    }
    const ModelAssetState state = map.state(query.modelID);
    switch (state.kind()) {
    case State::warm:
    case State::cold:
        return CaptureVerdict::proceed();
    case State::downloading:
    case State::staged:
        return CaptureVerdict::refuse(E::ModelStillDownloading{query.modelID});
    case State::warming:
        return CaptureVerdict::refuse(E::ModelNotLoaded{query.modelID});
    case State::absent:
        return CaptureVerdict::refuse(E::IncompleteInstall{{query.modelID}});
    case State::failed:
        return CaptureVerdict::refuse(*state.error());
    }
    return CaptureVerdict::proceed();
}

} // namespace ModelAvailabilityReducer

} // namespace vell
