#pragma once

// The window a dictation is aimed at, fixed before anything is read from it: the frontmost
// ordinary window of the frontmost application, never one of this application's own. Uses only
// the window list and the frontmost application; reads no window content. Main thread.

#include "VellScreenContext/Records/ScreenContextRecords.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace vell {

namespace platform {
class FrontmostApplication;
class WindowList;
} // namespace platform

// Windows smaller than this in either direction (palettes, tool strips) are no target.
inline constexpr double minimumTargetWidth = 160;
inline constexpr double minimumTargetHeight = 100;

std::optional<ScreenContextTarget> captureFrontmostTarget(platform::WindowList& windows,
                                                          platform::FrontmostApplication& frontmost,
                                                          std::int32_t excludingProcessIdentifier);

// The first candidate, in window-list order, owned by the frontmost process; none when that
// process is unknown or is the excluded one.
std::optional<ScreenContextTarget>
selectFrontmostTarget(const std::vector<ScreenContextTarget>& candidates,
                      std::optional<std::int32_t> frontmostProcessIdentifier,
                      std::int32_t excludingProcessIdentifier);

} // namespace vell
