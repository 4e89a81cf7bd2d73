#pragma once

// What the process does with its command line, before any window, service or setting exists:
// the packaged-resource check, the move out of a temporary location, or the application; and
// the vell:// links a launch carries to the running instance. Pure; any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// The one option the program answers on its own.
inline constexpr std::string_view checkPackagedResourcesOption = "--check-packaged-resources";

enum class LaunchRoad { checkPackagedResources, application };

// `arguments` as the process got them, the program path first. Only the option alone, spelled
// exactly, takes the check road; with anything beside it the application starts.
LaunchRoad launchRoad(const std::vector<std::string>& arguments);

// The three roads, as the program entry runs them.
struct LaunchRoads {
    // Returns the exit status of the check.
    std::function<int()> checkPackagedResources;
    // True when the installer took the process over and has finished.
    std::function<bool()> installIfNeeded;
    // Runs the application's event loop; returns its exit status.
    std::function<int()> runApplication;
};

// The entry's choice: the check's status, 0 when the installer took over, else the
// application's status. An absent road counts as one that does nothing (status 0, no install).
int runLaunch(const std::vector<std::string>& arguments, const LaunchRoads& roads);

// The windows a vell:// link names: "vell://main", "vell://onboarding", "vell://diagnostics",
// "vell://support" (the scheme in any case, a trailing "/" allowed). Anything else names none.
std::optional<std::string> sceneEvent(std::string_view url);
std::string sceneURL(std::string_view event);

// What a launch asks of the instance already running: the windows its links name, in order, or
// (with no link) to be reopened.
struct InstanceRequest {
    std::vector<std::string> sceneEvents;
    friend bool operator==(const InstanceRequest&, const InstanceRequest&) = default;
};
// The links among the arguments (the program path first); other arguments are ignored.
InstanceRequest instanceRequest(const std::vector<std::string>& arguments);

// One line of JSON on the instance socket: {"scenes":["main"]}.
std::string encodeInstanceRequest(const InstanceRequest& request);
// None for anything that is not such a line; unknown scenes are dropped.
std::optional<InstanceRequest> decodeInstanceRequest(std::string_view line);

} // namespace vell
