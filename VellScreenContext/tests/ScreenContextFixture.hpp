#pragma once

// A target application over the fake accessibility tree: process 42, window "w" (number 7) at
// (100, 100) sized 800 by 600, and a monotonic manual clock that each query can move on.

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellPlatform/testing/Accessibility/FakeAccessibleTree.hpp"
#include "VellPlatform/testing/Windows/FakeWindowList.hpp"
#include "VellScreenContext/Reader/AccessibilityScreenTextReader.hpp"

#include <atomic>
#include <string>

namespace vell::testing {

struct TreeFixture {
    static constexpr std::int32_t pid = 42;
    static constexpr std::uint32_t windowNumber = 7;
    platform::testing::FakeAccessibleTree tree;
    platform::testing::FakeWindowList windows;
    ManualClock clock{10};
    ScreenRect frame{100, 100, 800, 600};
    // Seconds each query takes.
    double queryDelay = 0;
    std::atomic<bool> cancelled{false};
    int childCount = 0;

    TreeFixture() {
        tree.applications[pid] = "app";
        tree.focusedWindows["app"] = "w";
        tree.windowLists["app"] = {"w"};
        tree.elements["w"].attributes.role = "AXWindow";
        tree.elements["w"].attributes.frame = frame;
        windows.windows = {platform::WindowInfo{windowNumber, pid, 0, frame}};
        tree.onQuery = [this](const std::string&, const std::string&) {
            clock.advance(queryDelay);
        };
    }

    // A child of `parent` with the given attributes, inside the window unless a frame is given.
    platform::testing::FakeAccessibleTree::Element& child(const std::string& id,
                                                          std::optional<std::string> value,
                                                          std::string role = "AXStaticText",
                                                          const std::string& parent = "w") {
        auto& element = tree.elements[id];
        element.attributes.role = std::move(role);
        element.attributes.value = std::move(value);
        element.attributes.frame = ScreenRect{150, 150, 200, 30};
        tree.elements[parent].children.push_back(id);
        return element;
    }

    void addPlainChildren(int count) {
        for (int i = 0; i < count; ++i) {
            child("c" + std::to_string(childCount++), std::nullopt, "AXGroup");
        }
    }

    AccessibilityReadEnvironment environment() { return {tree, windows, clock}; }

    static AccessibilityReadLimits limits() {
        AccessibilityReadLimits limits;
        limits.maximumElements = 3000;
        limits.maximumDepth = 48;
        limits.deadline = 0.35;
        limits.messagingTimeout = 0.15F;
        limits.checkpointInterval = 250;
        limits.maximumCharactersPerElement = 16000;
        return limits;
    }

    AccessibilityScreenTextReading
    read(const AccessibilityReadLimits& limits = TreeFixture::limits(),
         std::optional<ScreenRect> target = std::nullopt) {
        return AccessibilityScreenTextReader::readNow(environment(), pid, windowNumber,
                                                      target ? target : std::optional(frame),
                                                      limits, [this] { return cancelled.load(); });
    }
};

} // namespace vell::testing
