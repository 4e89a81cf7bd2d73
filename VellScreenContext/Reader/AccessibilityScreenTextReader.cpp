#include "VellScreenContext/Reader/AccessibilityScreenTextReader.hpp"

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Whitespace.hpp"
#include "VellPlatform/Accessibility/AccessibleTree.hpp"
#include "VellPlatform/Windows/WindowList.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <memory>
#include <utility>

namespace vell {

namespace {

using platform::AccessibleElement;
using platform::AccessibleElementAttributes;
using Stop = AccessibilityWalkStatistics::Stop;

constexpr double framePrecision = 1.0;
constexpr double minimumCallTimeout = 0.001;

// The one serial worker of all screen reads of the process. Reads block on the accessibility
// service, so they run on the pool meant for blocking work.
SerialExecutor& screenContextWorker() {
    static auto* worker = new SerialExecutor(blockingWorkPool());
    return *worker;
}

// The budget of one read and the guard every accessibility call goes through.
struct ReadBudget {
    const Clock& clock;
    double started;
    const AccessibilityReadLimits& limits;
    const std::function<bool()>& shouldCancel;
    platform::AccessibleTree& tree;

    double elapsed() const { return clock.now() - started; }
    bool pastDeadline() const { return elapsed() >= limits.deadline; }
    bool exhausted() const { return shouldCancel() || pastDeadline(); }

    // False when the call must not be made; otherwise the timeout is set for it.
    bool admit() const {
        if (shouldCancel()) {
            return false;
        }
        const double spent = elapsed();
        if (spent >= limits.deadline) {
            return false;
        }
        const double remaining = std::max(limits.deadline - spent, minimumCallTimeout);
        tree.setMessagingTimeout(
            static_cast<double>(std::min(limits.messagingTimeout, static_cast<float>(remaining))));
        return true;
    }
};

AccessibilityScreenTextReading emptyReading(Stop stop, double duration) {
    AccessibilityScreenTextReading reading;
    reading.statistics.stop = stop;
    reading.duration = duration;
    return reading;
}

std::int64_t characters(const std::optional<std::string>& text) {
    return text ? static_cast<std::int64_t>(text::graphemeCount(*text)) : 0;
}

} // namespace

bool AccessibilityScreenTextReader::framesMatch(const ScreenRect& a, const ScreenRect& b) {
    return std::abs(a.x - b.x) <= framePrecision && std::abs(a.y - b.y) <= framePrecision &&
           std::abs(a.width - b.width) <= framePrecision &&
           std::abs(a.height - b.height) <= framePrecision;
}

bool AccessibilityScreenTextReader::capturedWindowExists(
    std::int32_t processIdentifier, std::optional<std::uint32_t> windowID,
    std::optional<ScreenRect> frame,
    const std::function<std::optional<platform::WindowInfo>(std::uint32_t)>& windowInfo) {
    if (!windowID) {
        return true;
    }
    const auto info = windowInfo(*windowID);
    if (!info || info->windowID != *windowID || info->processIdentifier != processIdentifier ||
        !info->bounds) {
        return false;
    }
    return !frame || framesMatch(*info->bounds, *frame);
}

std::optional<ScreenTextRegion>
AccessibilityScreenTextReader::region(const std::optional<ScreenRect>& element,
                                      const std::optional<ScreenRect>& window) {
    if (!element || element->width <= 0 || element->height <= 0) {
        return std::nullopt;
    }
    if (!window || window->width <= 0 || window->height <= 0) {
        return ScreenTextRegion{};
    }
    const double left = std::max(element->x, window->x);
    const double top = std::max(element->y, window->y);
    const double right = std::min(element->x + element->width, window->x + window->width);
    const double bottom = std::min(element->y + element->height, window->y + window->height);
    if (right <= left || bottom <= top) {
        return std::nullopt;
    }
    const double width = right - left;
    const double height = bottom - top;
    return ScreenTextRegion{(left - window->x) / window->width,
                            1 - (top - window->y) / window->height - height / window->height,
                            width / window->width, height / window->height};
}

std::vector<std::string>
AccessibilityScreenTextReader::textStrings(const std::vector<std::optional<std::string>>& texts,
                                           std::int64_t maximumCharacters) {
    std::vector<std::string> kept;
    if (maximumCharacters < 1) {
        return kept;
    }
    for (const auto& text : texts) {
        if (!text) {
            continue;
        }
        const auto trimmed = text::trimmingWhitespacesAndNewlines(*text);
        std::string last(
            text::graphemeSuffix(trimmed, static_cast<std::size_t>(maximumCharacters)));
        if (last.empty() || std::find(kept.begin(), kept.end(), last) != kept.end()) {
            continue;
        }
        kept.push_back(std::move(last));
    }
    return kept;
}

AccessibilityScreenTextReading AccessibilityScreenTextReader::readNow(
    AccessibilityReadEnvironment environment, std::int32_t processIdentifier,
    std::optional<std::uint32_t> windowID, std::optional<ScreenRect> windowFrame,
    const AccessibilityReadLimits& limits, const std::function<bool()>& shouldCancel) {
    auto& tree = environment.tree;
    const double started = environment.clock.now();
    const auto since = [&] { return environment.clock.now() - started; };
    if (shouldCancel()) {
        return emptyReading(Stop::cancelled, since());
    }
    if (!tree.isEnabled()) {
        return emptyReading(Stop::notPermitted, 0);
    }
    const ReadBudget budget{environment.clock, started, limits, shouldCancel, tree};

    const auto attributesOf =
        [&](const AccessibleElement& element) -> std::optional<AccessibleElementAttributes> {
        if (!budget.admit()) {
            return std::nullopt;
        }
        return tree.attributes(element);
    };

    std::optional<AccessibleElement> window;
    std::optional<AccessibleElement> application;
    if (budget.admit()) {
        application = tree.application(processIdentifier);
    }
    if (application) {
        const std::function<std::optional<AccessibleElement>()> focused =
            [&]() -> std::optional<AccessibleElement> {
            if (!budget.admit()) {
                return std::nullopt;
            }
            return tree.focusedWindow(*application);
        };
        const std::function<std::vector<AccessibleElement>()> list =
            [&]() -> std::vector<AccessibleElement> {
            if (!budget.admit()) {
                return {};
            }
            auto windows = tree.windows(*application);
            if (!windows || static_cast<std::int64_t>(windows->size()) > limits.maximumElements) {
                return {};
            }
            return std::move(*windows);
        };
        const std::function<std::optional<ScreenRect>(const AccessibleElement&)> frameOf =
            [&](const AccessibleElement& element) -> std::optional<ScreenRect> {
            const auto attributes = attributesOf(element);
            return attributes ? attributes->frame : std::nullopt;
        };
        const std::function<bool()> stop = [&] { return budget.exhausted(); };
        window = selectWindow<AccessibleElement>(windowFrame, focused, list, frameOf, stop);
    }
    const auto windowInfo = [&](std::uint32_t id) { return environment.windows.window(id); };
    if (!window || !capturedWindowExists(processIdentifier, windowID, windowFrame, windowInfo)) {
        const Stop stop = shouldCancel()               ? Stop::cancelled
                          : since() >= limits.deadline ? Stop::deadline
                                                       : Stop::noWindow;
        return emptyReading(stop, since());
    }

    AccessibilityScreenTextReading reading;
    auto& statistics = reading.statistics;
    // An entry is an element, or the index of a child still to be fetched from its parent.
    struct Pending {
        std::optional<AccessibleElement> element;
        std::optional<AccessibleElement> parent;
        std::int64_t index = 0;
        std::int64_t depth = 0;
    };
    std::deque<Pending> queue;
    queue.push_back(Pending{*window, std::nullopt, 0, 0});
    Stop stop = Stop::completed;
    const auto interval = std::max<std::int64_t>(limits.checkpointInterval, 1);
    while (!queue.empty()) {
        if (shouldCancel()) {
            stop = Stop::cancelled;
            break;
        }
        if (statistics.elementsVisited >= limits.maximumElements) {
            stop = Stop::elementLimit;
            break;
        }
        if (since() >= limits.deadline) {
            stop = Stop::deadline;
            break;
        }
        Pending pending = std::move(queue.front());
        queue.pop_front();
        const std::int64_t depth = pending.depth;
        if (!pending.element && budget.admit()) {
            pending.element = tree.child(*pending.parent, pending.index);
        }
        statistics.maximumDepthReached = std::max(statistics.maximumDepthReached, depth);
        ++statistics.elementsVisited;
        if (statistics.elementsVisited % interval == 0) {
            statistics.checkpoints.push_back({statistics.elementsVisited, since()});
        }
        const auto attributes =
            pending.element ? attributesOf(*pending.element).value_or(AccessibleElementAttributes{})
                            : AccessibleElementAttributes{};
        if (shouldCancel()) {
            stop = Stop::cancelled;
            break;
        }
        const std::string role = attributes.role.value_or(unknownRole);
        ++statistics.roleCounts[role];
        if (depth < limits.maximumDepth) {
            for (const auto& child : attributes.children) {
                queue.push_back(Pending{child, std::nullopt, 0, depth + 1});
            }
            for (std::int64_t i = 0; i < attributes.unfetchedChildCount; ++i) {
                queue.push_back(Pending{std::nullopt, pending.element, i, depth + 1});
            }
        }
        if (role == secureTextFieldRole || attributes.subrole == secureTextFieldRole) {
            ++statistics.secureFieldsSkipped;
            continue;
        }
        const std::int64_t longest =
            std::max({characters(attributes.value), characters(attributes.title),
                      characters(attributes.description)});
        if (longest > limits.maximumCharactersPerElement) {
            ++statistics.elementsTruncated;
            if (budget.admit() && tree.hasVisibleCharacterRange(*pending.element)) {
                ++statistics.elementsWithVisibleRange;
            }
        }
        const auto texts = textStrings({attributes.value, attributes.title, attributes.description},
                                       limits.maximumCharactersPerElement);
        if (texts.empty()) {
            continue;
        }
        const auto where = region(attributes.frame, windowFrame);
        if (!where) {
            ++statistics.elementsOutsideWindow;
            continue;
        }
        ++statistics.elementsWithText;
        for (const auto& text : texts) {
            reading.observations.push_back(
                ScreenTextObservation{text, 1.0F, *where, ScreenTextSource::accessibility, role});
            reading.roles.push_back(role);
        }
    }
    if (shouldCancel()) {
        stop = Stop::cancelled;
        reading.observations.clear();
        reading.roles.clear();
    } else if (since() >= limits.deadline) {
        stop = Stop::deadline;
    }
    statistics.stop = stop;
    reading.duration = since();
    return reading;
}

Task<bool> AccessibilityScreenTextReader::isPermitted(platform::AccessibleTree& tree) {
    auto answer =
        spawn(screenContextWorker(), [&tree]() -> Task<bool> { co_return tree.isEnabled(); });
    co_return co_await answer.value();
}

Task<AccessibilityScreenTextReading> AccessibilityScreenTextReader::read(
    AccessibilityReadEnvironment environment, std::int32_t processIdentifier,
    std::optional<std::uint32_t> windowID, std::optional<ScreenRect> windowFrame,
    AccessibilityReadLimits limits) {
    // The flag is the only state the caller's task shares with the worker.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto registration = onCancel([cancelled] { cancelled->store(true); });
    auto work = spawn(screenContextWorker(), [=]() -> Task<AccessibilityScreenTextReading> {
        const std::function<bool()> shouldCancel = [cancelled] { return cancelled->load(); };
        co_return readNow(environment, processIdentifier, windowID, windowFrame, limits,
                          shouldCancel);
    });
    co_return co_await work.value();
}

} // namespace vell
