// What the application asks before it uses a model, how it reports a model that failed in use,
// and the readiness line.

#include "VellModelStore/Center/ModelAvailabilityCenter.hpp"

#include "VellModelStore/Registry/AvailabilityRegistry.hpp"
#include "VellModelStore/Warmer/ModelWarmer.hpp"

#include "VellCore/Diagnostics/AppFailureClassifier.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellCore/Text/CaseMapping.hpp"

#include <algorithm>

namespace vell {

std::optional<ModelManifest> ModelAvailabilityCenter::manifest(const std::string& modelID) const {
    const auto found = manifests_.find(modelID);
    if (found == manifests_.end())
        return std::nullopt;
    return found->second;
}

std::string ModelAvailabilityCenter::assetRevision(const std::string& modelID) const {
    const auto found = manifests_.find(modelID);
    return found == manifests_.end() ? std::string("unpinned") : found->second.assetRevision;
}

bool ModelAvailabilityCenter::isInstalled(const std::string& modelID) const {
    return isInstalledIn(availability.value(), modelID);
}

std::optional<DownloadProgress>
ModelAvailabilityCenter::downloadProgress(const std::string& modelID) const {
    std::vector<ModelManifest> order;
    try {
        order = ModelManifestCatalog::installationOrder(modelID, manifests_);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const ModelAvailabilityMap map = availability.value();
    for (const auto& member : order) {
        const ModelAssetState state = map.state(member.modelID);
        if (state.kind() == ModelAssetState::Case::downloading) {
            return state.progress();
        }
    }
    return std::nullopt;
}

bool ModelAvailabilityCenter::preparationOwns(const std::string& modelID) const {
    return requiredInstallDecisionTasks_.contains(modelID) || installTasks_.contains(modelID) ||
           repairTasks_.contains(modelID) || warmDecisionTasks_.contains(modelID) ||
           warmTasks_.contains(modelID) || removingModelIDs_.contains(modelID);
}

CaptureVerdict ModelAvailabilityCenter::ownedVerdict(const std::string& modelID,
                                                     CaptureVerdict verdict) const {
    if (verdict.allowsRecording() && preparationOwns(modelID)) {
        return CaptureVerdict::refuse(ModelStoreError(ModelStoreError::ModelNotLoaded{modelID}));
    }
    return verdict;
}

CaptureVerdict ModelAvailabilityCenter::requiredModelVerdict(const std::string& modelID) const {
    ModelAvailabilityReducer::VerdictQuery query;
    query.modelID = modelID;
    query.descriptorExists = true;
    query.hostMacOSMajorVersion = environment_.hostMacOSMajorVersion;
    query.supportsLanguage = true;
    return ownedVerdict(modelID, ModelAvailabilityReducer::verdict(query, availability.value()));
}

CaptureVerdict ModelAvailabilityCenter::verdict(const std::string& modelID,
                                                const std::optional<ASRModelDescriptor>& descriptor,
                                                const std::string& language) const {
    bool supported = false;
    ModelAvailabilityReducer::VerdictQuery query;
    if (descriptor) {
        const auto& candidates = descriptor->supportedLanguages ? *descriptor->supportedLanguages
                                                                : descriptor->languages;
        const std::string folded = text::caseFolded(language);
        supported =
            std::any_of(candidates.begin(), candidates.end(), [&](const std::string& candidate) {
                return text::caseFolded(candidate) == folded;
            });
        query.unavailableReason = descriptor->unavailableReason;
        query.minimumMacOSMajorVersion = descriptor->minimumMacOSMajorVersion;
    }
    query.modelID = modelID;
    query.descriptorExists = descriptor.has_value();
    query.hostMacOSMajorVersion = environment_.hostMacOSMajorVersion;
    query.language = language;
    query.supportsLanguage = supported;
    return ownedVerdict(modelID, ModelAvailabilityReducer::verdict(query, availability.value()));
}

void ModelAvailabilityCenter::reportLoadFailure(const std::string& modelID,
                                                const std::exception_ptr& error) {
    if (const std::optional<DiagnosticCause> cause = AppFailureClassifier::cause(error)) {
        report(DiagnosticFailure::Stage::load, *cause, modelID);
    }
    std::erase_if(loadFailureTasks_, [](const TaskHandle<void>& task) { return task.isDone(); });
    loadFailureTasks_.push_back(
        spawn(main_, loadFailureTask(shared_from_this(), modelID, loadError(modelID, error))));
}

ModelStoreError ModelAvailabilityCenter::loadError(const std::string& modelID,
                                                   const std::exception_ptr& error) const {
    std::string description = "unknown error";
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ModelStoreError& storeError) {
        return storeError;
    } catch (const std::exception& other) {
        description = other.what();
    } catch (...) {
    }
    const std::optional<DiagnosticCause> cause = AppFailureClassifier::cause(error);
    const auto found = manifests_.find(modelID);
    if (found != manifests_.end() && found->second.runtimeKind == ModelRuntimeKind::mlx) {
        return ModelStoreError(ModelStoreError::RuntimeLoad{"mlx", description, cause});
    }
    return ModelStoreError(ModelStoreError::CoreMLLoad{description, "unknown", cause});
}

Task<void> ModelAvailabilityCenter::loadFailureTask(Self self, std::string modelID,
                                                    ModelStoreError error) {
    co_await self->actors_.warmer->invalidate(modelID);
    auto event = ModelAvailabilityEvent::loadFailed(modelID, std::move(error));
    co_await self->actors_.registry->apply(std::move(event));
    std::vector<std::string> only{modelID};
    (void)co_await self->actors_.registry->refreshFromDisk(std::move(only));
}

void ModelAvailabilityCenter::reportOptionalResourceFailure(const std::string& modelID,
                                                            const std::string& detail) {
    const ModelStoreError incomplete(ModelStoreError::IncompleteInstall{});
    log("optional_model_resource_failed", "model=" + modelID +
                                              " class=" + std::string(incomplete.classification()) +
                                              " reason=" + detail);
    (void)repairAfterLoadFailure(modelID);
}

std::string ModelAvailabilityCenter::displayName(const std::string& modelID,
                                                 const ManifestsByID& manifests,
                                                 const DescriptorLookup& descriptor) {
    if (descriptor) {
        if (const auto found = descriptor(modelID))
            return found->displayName;
    }
    if (modelID == VADModelIDs::sileroV6 || modelID == VADModelIDs::fixture)
        return "voice detection";
    if (DiarizationModelIDs::all().contains(modelID))
        return "speaker labels";
    if (modelID == CleanupModelIDs::s1MiniMLX4Bit)
        return "writing styles";
    if (modelID == AlignmentModelIDs::qwen3ForcedAligner)
        return "word timestamps";
    for (const auto& [id, manifest] : manifests) {
        for (const auto& resource : manifest.resolvedCoupledResources()) {
            if (resource.modelID == modelID &&
                resource.purpose == CoupledModelResourcePurpose::customVocabulary) {
                return "dictionary support";
            }
        }
    }
    return "the model";
}

std::optional<PreparationSummary>
ModelAvailabilityCenter::summarize(const ModelAvailabilityMap& map, const ManifestsByID& manifests,
                                   const std::optional<std::string>& primaryModelID,
                                   const DescriptorLookup& descriptor) {
    return PreparationSummary::summarize(map, primaryModelID, [&](const std::string& modelID) {
        return displayName(modelID, manifests, descriptor);
    });
}

} // namespace vell
