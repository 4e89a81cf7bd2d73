#include "VellScreenContext/Target/FrontmostWindowTarget.hpp"

#include "VellPlatform/Windows/FrontmostApplication.hpp"
#include "VellPlatform/Windows/WindowList.hpp"

namespace vell {

std::optional<ScreenContextTarget> captureFrontmostTarget(platform::WindowList& windows,
                                                          platform::FrontmostApplication& frontmost,
                                                          std::int32_t excludingProcessIdentifier) {
    const auto list = windows.onScreenWindows();
    if (list.empty()) {
        return std::nullopt;
    }
    const auto application = frontmost.current();
    const std::optional<std::int32_t> frontmostProcess =
        application ? std::optional(application->processIdentifier) : std::nullopt;

    std::vector<ScreenContextTarget> candidates;
    for (const auto& window : list) {
        if (window.layer != 0) {
            continue;
        }
        if (!window.processIdentifier || *window.processIdentifier == excludingProcessIdentifier) {
            continue;
        }
        if (!window.bounds) {
            continue;
        }
        if (window.bounds->width < minimumTargetWidth ||
            window.bounds->height < minimumTargetHeight) {
            continue;
        }
        ScreenContextTarget target;
        target.processIdentifier = *window.processIdentifier;
        target.windowID = window.windowID;
        target.frame = *window.bounds;
        if (frontmostProcess && *frontmostProcess == target.processIdentifier) {
            target.bundleIdentifier = application->applicationID;
        }
        candidates.push_back(std::move(target));
    }
    return selectFrontmostTarget(candidates, frontmostProcess, excludingProcessIdentifier);
}

std::optional<ScreenContextTarget>
selectFrontmostTarget(const std::vector<ScreenContextTarget>& candidates,
                      std::optional<std::int32_t> frontmostProcessIdentifier,
                      std::int32_t excludingProcessIdentifier) {
    if (!frontmostProcessIdentifier || *frontmostProcessIdentifier == excludingProcessIdentifier) {
        return std::nullopt;
    }
    for (const auto& candidate : candidates) {
        if (candidate.processIdentifier == *frontmostProcessIdentifier) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace vell
