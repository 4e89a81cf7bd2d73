#pragma once

// Screen-context reads over AT-SPI: the application of a process among the desktop's children,
// its active window, and per element one read of role, name, description, the whole text of
// its Text interface and its extents on screen; children are fetched one by one, as each costs a
// round trip to the application. Roles are mapped to the shared vocabulary of
// AccessibleTree.hpp; AT-SPI publishes no visible character range. "Enabled" is the
// accessibility bus's own switch (org.a11y.Status.IsEnabled on the session bus).
//
// Threading: one thread at a time; the messaging timeout is AT-SPI's process-wide call timeout.

#include "VellPlatform/Accessibility/AccessibleTree.hpp"

namespace vell::platform {

class AtspiAccessibleTree final : public AccessibleTree {
public:
    AtspiAccessibleTree();
    ~AtspiAccessibleTree() override;

    bool isEnabled() override;
    std::optional<AccessibleElement> application(std::int32_t processIdentifier) override;
    void setMessagingTimeout(double seconds) override;
    std::optional<AccessibleElement> focusedWindow(const AccessibleElement& application) override;
    std::optional<std::vector<AccessibleElement>>
    windows(const AccessibleElement& application) override;
    std::optional<AccessibleElementAttributes>
    attributes(const AccessibleElement& element) override;
    std::optional<AccessibleElement> child(const AccessibleElement& parent,
                                           std::int64_t index) override;
    bool hasVisibleCharacterRange(const AccessibleElement& element) override;

    // The shared role name of an AT-SPI role name ("push button" → "AXButton").
    static std::string roleName(const std::string& atspiRole);

private:
    bool connected_ = false;
};

} // namespace vell::platform
