#pragma once

// A panel window that remembers what was asked of it, for the controller's tests.

#include "VellMac/Panel/HUDPanelWindow.hpp"

#include <vector>

namespace vell::testing {

class FakeHUDPanelWindow final : public HUDPanelWindow {
public:
    // Shared by every panel a test's factory makes, so a test can follow replacements.
    struct Log {
        int made = 0;
        // Panels destroyed while still ordered in (a replacement that left one on screen).
        int destroyedWhileShown = 0;
        std::vector<std::string> calls;
    };
    explicit FakeHUDPanelWindow(Log& log) : log_(log) { ++log_.made; }
    ~FakeHUDPanelWindow() override {
        if (orderedIn) {
            ++log_.destroyedWhileShown;
        }
    }

    bool onActiveDesktop = true;
    bool orderedIn = false;
    HUDRect currentFrame{0, 0, 200, 60};
    std::string title;
    bool accepts = false;
    bool key = false;
    bool ignoresMouse = false;
    LauncherKeyCallbacks keys;
    std::function<void(HUDSize, bool)> sizeChanged;
    std::function<void(bool)> pointerInsideChanged;
    std::vector<HUDSize> fitted;

    bool isOnActiveDesktop() override { return onActiveDesktop; }
    void orderFront() override {
        orderedIn = true;
        log_.calls.push_back("front");
    }
    void orderOut() override {
        orderedIn = false;
        key = false;
        log_.calls.push_back("out");
    }
    HUDRect frame() override { return currentFrame; }
    void setFrame(const HUDRect& frame) override { currentFrame = frame; }
    void setTitle(const std::string& t) override { title = t; }
    void setAcceptsCommandKeys(bool value) override { accepts = value; }
    bool acceptsCommandKeys() override { return accepts; }
    bool isKeyWindow() override { return key; }
    void makeKey() override {
        key = true;
        log_.calls.push_back("key");
    }
    void resignKey() override {
        key = false;
        log_.calls.push_back("resign");
    }
    void setIgnoresMouseEvents(bool value) override { ignoresMouse = value; }
    void setLauncherKeyCallbacks(LauncherKeyCallbacks callbacks) override {
        keys = std::move(callbacks);
    }
    void setContentActions(std::function<void(HUDSize, bool)> size,
                           std::function<void(bool)> pointer) override {
        sizeChanged = std::move(size);
        pointerInsideChanged = std::move(pointer);
    }
    void fitContent(HUDSize size, bool) override { fitted.push_back(size); }

private:
    Log& log_;
};

} // namespace vell::testing
