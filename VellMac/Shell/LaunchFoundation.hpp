#pragma once

// The part of the launch that touches the disk: the data folder and its fixed folders, the
// model folder, the shipped voice-activity manifest, the event log and the two store instances
// on the one database. Built on the blocking-work pool; any failure ends the launch.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Models/ModelManifest.hpp"
#include "VellModelStore/Paths/ModelStorePaths.hpp"
#include "VellStorage/Folders/AppSupportPaths.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace vell {

namespace storage {
class SQLiteStore;
}
namespace platform {
class FileLocations;
}

struct LaunchFoundation {
    storage::AppSupportPaths paths;
    ModelStorePaths modelStorePaths;
    // A database file was there before this launch.
    bool existingInstallation = false;
    // Pipelines, app model, commands, note summaries; and storage maintenance alone.
    std::shared_ptr<storage::SQLiteStore> store;
    std::shared_ptr<storage::SQLiteStore> maintenanceStore;
    // Whether the sound server offers a microphone, read off the main thread and refreshed there.
    std::shared_ptr<std::atomic<bool>> soundSourceReachable;
    std::optional<ModelManifest> voiceActivityManifest;
};

// Throws what the first failing step throws. Runs its work on the blocking-work pool and
// resumes the caller where it was.
Task<LaunchFoundation> buildLaunchFoundation(std::string instanceDirectoryName,
                                             const platform::FileLocations& locations);

// The voice-activity model's shipped manifest, which must name exactly one model to load;
// none when this build ships none (this desktop's speech engine cannot run that model, and
// dictation reports the model unavailable instead of the application refusing to start).
std::optional<ModelManifest> voiceActivityManifest();

} // namespace vell
