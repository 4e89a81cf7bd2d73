#pragma once

// Reading another application's window as screen context does: the window, and for each element
// one batched read of its role, value, title, description, frame and children. Roles are given in
// one vocabulary whatever the desktop calls them ("AXButton", "AXStaticText", "AXTextArea",
// "AXSecureTextField", ... and "AX" followed by the service's own name in camel case otherwise),
// so the rules that read them hold on every desktop.
//
// Threading: one thread at a time (the screen-context worker); every call waits at most the
// messaging timeout last set.

#include "VellPlatform/Accessibility/Accessibility.hpp"
#include "VellPlatform/Windows/WindowList.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell::platform {

struct AccessibleElementAttributes {
    std::optional<std::string> role;
    std::optional<std::string> subrole;
    // The text the element holds (its whole text when it carries text).
    std::optional<std::string> value;
    std::optional<std::string> title;
    std::optional<std::string> description;
    // Global screen points, origin at the top left.
    std::optional<ScreenRect> frame;
    // The children, when the service hands them over with the element.
    std::vector<AccessibleElement> children;
    // Children to fetch one by one with `child` instead, where each one costs a call of its
    // own: a reader then fetches only those it gets to within its budget.
    std::int64_t unfetchedChildCount = 0;
};

class AccessibleTree {
public:
    virtual ~AccessibleTree() = default;

    // Whether the desktop's accessibility service is switched on for applications.
    virtual bool isEnabled() = 0;
    // The application object of that process, when it is known to the service.
    virtual std::optional<AccessibleElement> application(std::int32_t processIdentifier) = 0;
    // The longest any following call waits for the application it asks, seconds.
    virtual void setMessagingTimeout(double seconds) = 0;
    virtual std::optional<AccessibleElement>
    focusedWindow(const AccessibleElement& application) = 0;
    // The application's windows; absent when they cannot be read.
    virtual std::optional<std::vector<AccessibleElement>>
    windows(const AccessibleElement& application) = 0;
    // One batched read; absent when it failed.
    virtual std::optional<AccessibleElementAttributes>
    attributes(const AccessibleElement& element) = 0;
    // One child of an element whose children are fetched one by one.
    virtual std::optional<AccessibleElement> child(const AccessibleElement& parent,
                                                   std::int64_t index) = 0;
    // Whether the element publishes which part of its text is visible.
    virtual bool hasVisibleCharacterRange(const AccessibleElement& element) = 0;
};

} // namespace vell::platform
