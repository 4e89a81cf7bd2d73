#include "VellMac/Shell/LaunchFoundation.hpp"

#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Diagnostics/DiagnosticsCenter.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"
#include "VellPlatform/Audio/AudioCapture.hpp"
#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

namespace vell {

std::optional<ModelManifest> voiceActivityManifest() {
    const auto manifests = ModelManifestCatalog::bundledByModelID();
    const auto found = manifests.find(ModelManifestCatalog::voiceActivityModelID);
    if (found == manifests.end()) {
        return std::nullopt;
    }
    if (found->second.warmableModels.size() != 1) {
        throw Error("The voice-activity model's manifest is corrupt: it must name exactly one "
                    "model to load");
    }
    return found->second;
}

Task<LaunchFoundation> buildLaunchFoundation(std::string instanceDirectoryName,
                                             const platform::FileLocations& locations) {
    co_await resumeOn(blockingWorkPool());
    auto paths = storage::AppSupportPaths::live(instanceDirectoryName, false, locations);
    auto modelStorePaths = ModelStorePaths::live(instanceDirectoryName, locations);
    auto voiceActivity = voiceActivityManifest();
    DiagnosticsCenter::shared().start(paths.root);
    std::error_code ignored;
    const bool existingInstallation = std::filesystem::exists(paths.databaseFile, ignored);
    auto store =
        std::make_shared<storage::SQLiteStore>(paths.databaseFile, std::nullopt, std::nullopt, 300);
    auto maintenanceStore =
        std::make_shared<storage::SQLiteStore>(paths.databaseFile, std::nullopt, std::nullopt, 300);
    auto sound = std::make_shared<std::atomic<bool>>(
        platform::makePulseAudioCapture()->defaultSourceUID().has_value());
    LaunchFoundation foundation{
        .paths = std::move(paths),
        .modelStorePaths = std::move(modelStorePaths),
        .existingInstallation = existingInstallation,
        .store = std::move(store),
        .maintenanceStore = std::move(maintenanceStore),
        .soundSourceReachable = std::move(sound),
        .voiceActivityManifest = std::move(voiceActivity),
    };
    co_return foundation;
}

} // namespace vell
