// The clean-up model's install, held back until the models a dictation needs first are
// installed; its retry and repair; and the writing styles that need it.

#include "VellCore/Protocols/DictationCleanupEngine.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/AppModel/DictationStatus.hpp"
#include "VellMac/Models/ModelSelection.hpp"
#include "VellMac/Models/ModelStoreAccess.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"

#include <algorithm>

namespace vell {
namespace {

const std::string& cleanupModelID() {
    static const std::string id(ModelManifestCatalog::dictationCleanupModelID);
    return id;
}

} // namespace

void ModelSelection::queueCleanupModelInstall(const std::set<std::string>& after,
                                              const ModelAvailabilityMap& map) {
    const auto m = model();
    if (!m) {
        return;
    }
    if (m->pendingCleanupInstallDependencies) {
        m->pendingCleanupInstallDependencies->insert(after.begin(), after.end());
    } else {
        m->pendingCleanupInstallDependencies = after;
    }
    installPendingCleanupModelIfDependenciesAreInstalled(map);
}

void ModelSelection::installPendingCleanupModelIfDependenciesAreInstalled(
    const ModelAvailabilityMap& map) {
    const auto m = model();
    if (!m || !m->pendingCleanupInstallDependencies) {
        return;
    }
    const auto& waiting = *m->pendingCleanupInstallDependencies;
    const bool release = map.state(cleanupModelID()).isInstalled() ||
                         std::all_of(waiting.begin(), waiting.end(), [&](const std::string& id) {
                             return map.state(id).isInstalled();
                         });
    if (!release) {
        return;
    }
    m->pendingCleanupInstallDependencies.reset();
    env_.store->setAutomaticInstallDesired(true, cleanupModelID());
}

std::optional<std::string> ModelSelection::cleanupModelInstallWaitMessage() const {
    const auto m = model();
    if (!m) {
        return std::nullopt;
    }
    return vell::cleanupModelInstallWaitMessage(m->pendingCleanupInstallDependencies,
                                                env_.store->availability(),
                                                env_.settings.selectedASRModelID.get());
}

bool ModelSelection::isCleanupModelDownloaded() const {
    return env_.store->isInstalled(cleanupModelID());
}

void ModelSelection::retryCleanupModelInstall() {
    if (!stylesAvailableForTranscriptionLanguage()) {
        withdrawCleanupInstallWish();
        return;
    }
    pendingCleanupModelRepairID.reset();
    cleanupModelRepairInFlight = false;
    cleanupModelRepairObservedBusy = false;
    replanCleanupModel(true);
}

void ModelSelection::beginPendingCleanupModelRepairIfPossible() {
    if (!pendingCleanupModelRepairID) {
        return;
    }
    const auto m = model();
    if (!m || m->phase.get().isBusy() || processingTaskRunning || recordingStartupRunning) {
        return;
    }
    const std::string id = *std::exchange(pendingCleanupModelRepairID, std::nullopt);
    if (!env_.store->repairAfterLoadFailure(id)) {
        cleanupModelRepairInFlight = false;
        record("dictation_cleanup_model_repair_failed", "model=" + id + " class=repairUnavailable");
    }
}

void ModelSelection::processingTaskChanged(bool wasRunning, bool isRunning) {
    processingTaskRunning = isRunning;
    const auto m = model();
    if (!m) {
        return;
    }
    if (wasRunning && !isRunning) {
        m->scheduleDeferredTranscriptionResume();
        beginPendingCleanupModelRepairIfPossible();
        if (!processingTaskRunning) {
            m->storage().scheduleStorageWorkIfPossible(2.0);
        }
    } else if (!wasRunning && isRunning) {
        m->storage().cancelStorageTasks();
    }
    m->refreshASRModelSelectionAvailability();
}

bool ModelSelection::stylesAvailableForTranscriptionLanguage() const {
    return isAvailable(DictationStyle::formal,
                       std::optional<std::string_view>(env_.settings.transcriptionLanguage.get()));
}

bool ModelSelection::styleCanBeChosen(DictationStyle style) const {
    return isAvailable(
               style, std::optional<std::string_view>(env_.settings.transcriptionLanguage.get())) &&
           (style == DictationStyle::none || isCleanupModelDownloaded());
}

void ModelSelection::releaseCleanupIfNoStyledRule() {
    bool styled = env_.settings.dictationStyle.get() != DictationStyle::none;
    for (const auto& override : env_.settings.appDictationStyleOverrides.get()) {
        styled = styled || override.style != DictationStyle::none;
    }
    if (!styled) {
        releaseCleanupResourcesNowIfIdle();
    }
}

void ModelSelection::releaseCleanupResourcesNowIfIdle() {
    const auto m = model();
    if (!m || !m->cleanupEngineResidence || !m->cleanupEngineResidence->engine) {
        return;
    }
    const auto& preparation = m->cleanupEngineResidence->preparation;
    if (preparation && preparation->isRunning) {
        return;
    }
    detail::releaseEngine(env_.main, m->cleanupEngineResidence->engine);
}

void ModelSelection::selectDictationStyle(DictationStyle style) {
    if (!styleCanBeChosen(style)) {
        return;
    }
    env_.settings.dictationStyle = style;
    releaseCleanupIfNoStyledRule();
}

void ModelSelection::setAppDictationStyleOverride(const AppDictationStyleOverride& override) {
    if (!styleCanBeChosen(override.style)) {
        return;
    }
    env_.settings.setAppDictationStyleOverride(override);
    releaseCleanupIfNoStyledRule();
}

} // namespace vell
