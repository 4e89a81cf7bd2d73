#pragma once

// How code asks for a window: the main window is found by its identifier and brought forward,
// or opened through the vell:// link of its scene; the other single windows are opened through
// their links. Main thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vell {

// The desktop's windows as the opener uses them. Main thread.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // Restores, raises and activates the window with this identifier and gives the window
    // itself the keyboard focus (no control inside keeps it); false when there is none.
    virtual bool bringForward(std::string_view identifier) = 0;
    // Opens a vell:// link in this application; `completion` is called once it has been handed
    // on, whatever came of it.
    virtual void openURL(const std::string& url, std::function<void()> completion) = 0;
    // Runs `job` after the events already queued.
    virtual void afterPendingEvents(std::function<void()> job) = 0;
};

class WindowOpener {
public:
    static constexpr std::string_view mainWindowIdentifier = "VellMainWindow";

    explicit WindowOpener(WindowSystem& windows);
    ~WindowOpener();
    WindowOpener(const WindowOpener&) = delete;
    WindowOpener& operator=(const WindowOpener&) = delete;

    // Brings the main window forward, opening it first when there is none.
    void openMainWindow();
    // "onboarding", "diagnostics" or "support": opens "vell://<event>".
    void openScene(std::string_view event);

private:
    WindowSystem& windows_;
    // The follow-up after an open holds this weakly.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vell
