#pragma once

// Reads the visible text of one application window through the accessibility service, for the
// few hundred milliseconds at the start of a dictation: breadth first from the window, one
// batched read per element, under a hard time budget, a cap on elements and depth and a
// messaging timeout on every call, so a slow or hung application cannot hold the dictation up.
// Never fails: a refusal, a vanished or ambiguous window, a failed call and a cancellation end
// in a reading whose stop and counts say what happened.
//
// Threading: `readNow` runs on the calling thread and is what the worker runs; `read` hands it
// to the one process-wide serial worker, so reads of all callers run one at a time, in order.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellScreenContext/Records/ScreenContextRecords.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell {

namespace platform {
class AccessibleTree;
class WindowList;
} // namespace platform

struct AccessibilityReadLimits {
    // Most elements walked; also the most windows of the application considered.
    std::int64_t maximumElements = 0;
    // Children are queued only while an element's depth is below this; the window is depth 0.
    std::int64_t maximumDepth = 0;
    // Seconds for the whole read, from its start.
    double deadline = 0;
    // Upper bound of the timeout set before each call, seconds.
    float messagingTimeout = 0;
    // A checkpoint every this many elements; at least 1.
    std::int64_t checkpointInterval = 1;
    // Longest text kept from one attribute, in characters.
    std::int64_t maximumCharactersPerElement = 0;
};

struct AccessibilityReadEnvironment {
    platform::AccessibleTree& tree;
    platform::WindowList& windows;
    // The monotonic clock every duration and the deadline are measured on.
    const Clock& clock;
};

namespace AccessibilityScreenTextReader {

inline constexpr const char* unknownRole = "AXUnknown";
inline constexpr const char* secureTextFieldRole = "AXSecureTextField";

// The read on the serial worker; cancelling the calling task makes it finish early, and the
// caller still waits for it to return.
Task<AccessibilityScreenTextReading> read(AccessibilityReadEnvironment environment,
                                          std::int32_t processIdentifier,
                                          std::optional<std::uint32_t> windowID,
                                          std::optional<ScreenRect> windowFrame,
                                          AccessibilityReadLimits limits);

// Whether the accessibility service lets this process read other applications, asked on the
// worker like every other call of the service.
Task<bool> isPermitted(platform::AccessibleTree& tree);

AccessibilityScreenTextReading
readNow(AccessibilityReadEnvironment environment, std::int32_t processIdentifier,
        std::optional<std::uint32_t> windowID, std::optional<ScreenRect> windowFrame,
        const AccessibilityReadLimits& limits, const std::function<bool()>& shouldCancel);

// Whether the captured window is still there, owned by the same process and (with a frame)
// within a point of where it was.
bool capturedWindowExists(
    std::int32_t processIdentifier, std::optional<std::uint32_t> windowID,
    std::optional<ScreenRect> frame,
    const std::function<std::optional<platform::WindowInfo>(std::uint32_t)>& windowInfo);

// Without a frame: the focused window, else the first listed one. With a frame: the one listed
// window within a point of it (none when two match); the focused window is not consulted.
template <class Element>
std::optional<Element>
selectWindow(const std::optional<ScreenRect>& matching,
             const std::function<std::optional<Element>()>& focusedWindow,
             const std::function<std::vector<Element>()>& windows,
             const std::function<std::optional<ScreenRect>(const Element&)>& frame,
             const std::function<bool()>& shouldStop);

std::optional<ScreenTextRegion> region(const std::optional<ScreenRect>& element,
                                       const std::optional<ScreenRect>& window);

// The texts kept from one element's value, title and description: trimmed, cut to their last
// `maximumCharacters` characters, empty and repeated ones dropped.
std::vector<std::string> textStrings(const std::vector<std::optional<std::string>>& texts,
                                     std::int64_t maximumCharacters);

bool framesMatch(const ScreenRect& a, const ScreenRect& b);

} // namespace AccessibilityScreenTextReader

template <class Element>
std::optional<Element> AccessibilityScreenTextReader::selectWindow(
    const std::optional<ScreenRect>& matching,
    const std::function<std::optional<Element>()>& focusedWindow,
    const std::function<std::vector<Element>()>& windows,
    const std::function<std::optional<ScreenRect>(const Element&)>& frame,
    const std::function<bool()>& shouldStop) {
    if (shouldStop()) {
        return std::nullopt;
    }
    if (!matching) {
        if (auto focused = focusedWindow()) {
            return focused;
        }
        auto list = windows();
        if (list.empty()) {
            return std::nullopt;
        }
        return list.front();
    }
    std::optional<Element> found;
    for (const auto& window : windows()) {
        if (shouldStop()) {
            return std::nullopt;
        }
        const auto bounds = frame(window);
        if (bounds && framesMatch(*bounds, *matching)) {
            if (found) {
                return std::nullopt; // ambiguous
            }
            found = window;
        }
    }
    if (shouldStop()) {
        return std::nullopt;
    }
    return found;
}

} // namespace vell
