#pragma once

// The values that carry one screen read from piece to piece: the target window, what the reader
// observed and how its walk went, the result handed to the dictation, and the one interface
// through which the app model reaches the provider. Immutable values, safe between threads.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Dictation/VocabularyInputSnapshot.hpp"
#include "VellPlatform/Windows/WindowList.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

using ScreenRect = platform::ScreenRect;

struct ScreenContextTarget {
    std::int32_t processIdentifier = 0;
    std::uint32_t windowID = 0;
    // Global screen points, origin at the top left.
    ScreenRect frame;
    // Set only when the frontmost application owns the window.
    std::optional<std::string> bundleIdentifier;

    friend bool operator==(const ScreenContextTarget&, const ScreenContextTarget&) = default;
};

enum class ScreenTextSource : std::int64_t {
    opticalCharacterRecognition = 0,
    accessibility = 1,
    selectedText = 2,
    windowTitle = 3,
};
std::optional<ScreenTextSource> screenTextSource(std::int64_t rawValue);

// Normalised to the window: origin at its bottom-left corner, y growing upward; all zero for a
// text read while the window's frame was unknown.
struct ScreenTextRegion {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const ScreenTextRegion&, const ScreenTextRegion&) = default;
};

struct ScreenTextObservation {
    // Trimmed, never empty.
    std::string text;
    float confidence = 1.0F;
    ScreenTextRegion region;
    ScreenTextSource source = ScreenTextSource::accessibility;
    std::optional<std::string> role;

    friend bool operator==(const ScreenTextObservation&, const ScreenTextObservation&) = default;
};

struct ScreenContextTiming {
    double captureDuration = 0;
    double recognitionDuration = 0;
    double selectionDuration = 0;

    friend bool operator==(const ScreenContextTiming&, const ScreenContextTiming&) = default;
};

struct ScreenReadStatistics {
    std::int64_t elementsVisited = 0;
    std::int64_t elementsWithText = 0;
    std::int64_t elementsOutsideWindow = 0;
    std::int64_t secureFieldsSkipped = 0;
    std::int64_t elementsTruncated = 0;
    // The walk's stop reason, or "none" when no walk took place.
    std::string stop = "none";

    friend bool operator==(const ScreenReadStatistics&, const ScreenReadStatistics&) = default;
};

// No equality: a result is handed on, never compared.
struct ScreenContextResult {
    std::vector<EphemeralVocabularyTerm> terms;
    ScreenContextState state = ScreenContextState::disabled;
    ScreenContextTiming timing;
    ScreenReadStatistics statistics;

    // No terms, zero durations and counts, stop "none".
    static ScreenContextResult empty(ScreenContextState state);
};

struct AccessibilityWalkStatistics {
    enum class Stop { completed, cancelled, elementLimit, deadline, noWindow, notPermitted };
    struct Checkpoint {
        std::int64_t elements = 0;
        double duration = 0;

        friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
    };

    std::int64_t elementsVisited = 0;
    std::int64_t elementsWithText = 0;
    std::int64_t elementsOutsideWindow = 0;
    std::int64_t maximumDepthReached = 0;
    std::map<std::string, std::int64_t> roleCounts;
    std::int64_t secureFieldsSkipped = 0;
    std::int64_t elementsTruncated = 0;
    std::int64_t elementsWithVisibleRange = 0;
    Stop stop = Stop::completed;
    std::vector<Checkpoint> checkpoints;

    friend bool operator==(const AccessibilityWalkStatistics&,
                           const AccessibilityWalkStatistics&) = default;
};
std::string_view rawValue(AccessibilityWalkStatistics::Stop stop);
std::optional<AccessibilityWalkStatistics::Stop> walkStop(std::string_view rawValue);

struct AccessibilityScreenTextReading {
    std::vector<ScreenTextObservation> observations;
    // Parallel to `observations`: the role of each one's element.
    std::vector<std::string> roles;
    AccessibilityWalkStatistics statistics;
    // Seconds from the start of the read to its end; 0 when not permitted.
    double duration = 0;
};

// The provider of a dictation's screen vocabulary. Never fails: every refusal, failure and
// cancellation is the result's state. Called from a task of the app model.
class ScreenContextProviding {
public:
    virtual ~ScreenContextProviding() = default;
    virtual Task<ScreenContextResult>
    vocabulary(std::optional<ScreenContextTarget> target,
               std::optional<std::string> transcriptionLanguage) = 0;
};

} // namespace vell

template <> struct std::hash<vell::ScreenContextTarget> {
    std::size_t operator()(const vell::ScreenContextTarget& target) const noexcept;
};
template <> struct std::hash<vell::ScreenTextObservation> {
    std::size_t operator()(const vell::ScreenTextObservation& observation) const noexcept;
};
