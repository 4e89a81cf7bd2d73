#pragma once

// The app model of the running application over this desktop's backends: the desktop's
// permission reading, the XDG autostart entry, the kernel's memory-pressure reports, the sound
// server's microphones, the file manager and the event log. Main thread.

#include "VellCore/Concurrency/Task.hpp"

#include <memory>

namespace vell {

class AppModel;
class AppSettings;
class MainExecutor;
class ModelAvailabilityCenter;
struct LaunchFoundation;
struct ModelStorePaths;

// The availability center over the model folder (models are warmed by the engines the
// features attach).
std::shared_ptr<ModelAvailabilityCenter> makeLiveModelAvailability(MainExecutor& main,
                                                                   const ModelStorePaths& paths);
// Lets the center's queued work end and closes it.
Task<void> shutdownModelAvailability(std::shared_ptr<ModelAvailabilityCenter> center);

std::shared_ptr<AppModel> makeLiveAppModel(MainExecutor& main, AppSettings& settings,
                                           std::shared_ptr<ModelAvailabilityCenter> center,
                                           const LaunchFoundation& foundation);

} // namespace vell
