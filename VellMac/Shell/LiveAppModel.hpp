#pragma once

// The app model of the running application over this desktop's backends: the desktop's
// permission reading, the XDG autostart entry, the kernel's memory-pressure reports, the sound
// server's microphones, the file manager and the event log; the recognition models the release
// carries (the model selection over the model store) and the dictation road (the recorder over
// the microphone, the dictation pipeline over the store, the text delivery through the
// accessibility service, synthetic keys and the clipboard). Main thread.

#include "VellCore/Concurrency/Task.hpp"

#include <memory>

namespace vell {

namespace storage {
class SQLiteStore;
}
class AppModel;
class AppSettings;
class MainExecutor;
class ModelAvailabilityCenter;
class ModelSelection;
class ModelStoreAccess;
struct LaunchFoundation;
struct ModelStorePaths;

// The availability center over the model folder (models are warmed by the engines the
// features attach).
std::shared_ptr<ModelAvailabilityCenter> makeLiveModelAvailability(MainExecutor& main,
                                                                   const ModelStorePaths& paths);
// Lets the center's queued work end and closes it.
Task<void> shutdownModelAvailability(std::shared_ptr<ModelAvailabilityCenter> center);

// The app model with what the windows, the panel and the hot keys are built from beside it.
struct LiveApplication {
    struct Backends;

    std::shared_ptr<AppModel> model;
    std::shared_ptr<ModelSelection> selection;
    std::shared_ptr<ModelStoreAccess> modelStore;
    std::shared_ptr<ModelAvailabilityCenter> center;
    // Dictation history, dictionary and snippets.
    std::shared_ptr<storage::SQLiteStore> store;
    // The desktop backends the dictation road holds by reference; they outlive the model.
    std::shared_ptr<Backends> backends;

    LiveApplication();
    LiveApplication(LiveApplication&&) noexcept;
    LiveApplication& operator=(LiveApplication&&) noexcept;
    // The model goes before the backends it uses.
    ~LiveApplication();
};

LiveApplication makeLiveApplication(MainExecutor& main, AppSettings& settings,
                                    std::shared_ptr<ModelAvailabilityCenter> center,
                                    const LaunchFoundation& foundation);

} // namespace vell
