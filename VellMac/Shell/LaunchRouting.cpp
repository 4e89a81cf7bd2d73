#include "VellMac/Shell/LaunchRouting.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>

namespace vell {

namespace {

constexpr std::array<std::string_view, 4> sceneEvents{"main", "onboarding", "diagnostics",
                                                      "support"};

bool isSceneEvent(std::string_view name) {
    return std::find(sceneEvents.begin(), sceneEvents.end(), name) != sceneEvents.end();
}

bool startsWithSchemeIgnoringCase(std::string_view url, std::string_view scheme) {
    if (url.size() < scheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

LaunchRoad launchRoad(const std::vector<std::string>& arguments) {
    if (arguments.size() == 2 && arguments[1] == checkPackagedResourcesOption) {
        return LaunchRoad::checkPackagedResources;
    }
    return LaunchRoad::application;
}

int runLaunch(const std::vector<std::string>& arguments, const LaunchRoads& roads) {
    if (launchRoad(arguments) == LaunchRoad::checkPackagedResources) {
        return roads.checkPackagedResources ? roads.checkPackagedResources() : 0;
    }
    if (roads.installIfNeeded && roads.installIfNeeded()) {
        return 0;
    }
    return roads.runApplication ? roads.runApplication() : 0;
}

std::optional<std::string> sceneEvent(std::string_view url) {
    constexpr std::string_view scheme = "vell://";
    if (!startsWithSchemeIgnoringCase(url, scheme)) {
        return std::nullopt;
    }
    std::string_view name = url.substr(scheme.size());
    if (!name.empty() && name.back() == '/') {
        name.remove_suffix(1);
    }
    if (!isSceneEvent(name)) {
        return std::nullopt;
    }
    return std::string(name);
}

std::string sceneURL(std::string_view event) {
    return "vell://" + std::string(event);
}

InstanceRequest instanceRequest(const std::vector<std::string>& arguments) {
    InstanceRequest request;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (auto event = sceneEvent(arguments[i])) {
            request.sceneEvents.push_back(std::move(*event));
        }
    }
    return request;
}

std::string encodeInstanceRequest(const InstanceRequest& request) {
    nlohmann::json json = {{"scenes", request.sceneEvents}};
    return json.dump() + "\n";
}

std::optional<InstanceRequest> decodeInstanceRequest(std::string_view line) {
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    const auto scenes = json.find("scenes");
    if (scenes == json.end() || !scenes->is_array()) {
        return std::nullopt;
    }
    InstanceRequest request;
    for (const auto& scene : *scenes) {
        if (scene.is_string() && isSceneEvent(scene.get_ref<const std::string&>())) {
            request.sceneEvents.push_back(scene.get<std::string>());
        }
    }
    return request;
}

} // namespace vell
