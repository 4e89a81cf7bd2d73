#include "VellPlatform/Appearance/Appearance.hpp"

#include <gtest/gtest.h>

namespace vell::platform {
namespace {

PortalValue number(long long n) {
    return {n, std::nullopt};
}
PortalValue boolean(bool b) {
    return {std::nullopt, b};
}

TEST(AppearanceFromPortal, ReadsTheFourDesktopSettings) {
    const PortalSettingKey scheme{"org.freedesktop.appearance", "color-scheme"};
    const PortalSettingKey contrast{"org.freedesktop.appearance", "contrast"};
    const PortalSettingKey highContrast{"org.gnome.desktop.a11y.interface", "high-contrast"};
    const PortalSettingKey animations{"org.gnome.desktop.interface", "enable-animations"};
    struct Case {
        const char* name;
        PortalSettings settings;
        AppearanceSettings expected;
    };
    const Case cases[] = {
        {"nothing from the portal", {}, {false, false, false}},
        {"prefers dark", {{scheme, number(1)}}, {true, false, false}},
        {"prefers light", {{scheme, number(2)}}, {false, false, false}},
        {"no preference", {{scheme, number(0)}}, {false, false, false}},
        {"portal contrast", {{contrast, number(1)}}, {false, true, false}},
        {"desktop high contrast", {{highContrast, boolean(true)}}, {false, true, false}},
        {"high contrast off", {{highContrast, boolean(false)}}, {false, false, false}},
        {"animations off", {{animations, boolean(false)}}, {false, false, true}},
        {"animations on", {{animations, boolean(true)}}, {false, false, false}},
        {"malformed scheme", {{scheme, boolean(true)}}, {false, false, false}},
        {"all",
         {{scheme, number(1)}, {contrast, number(1)}, {animations, boolean(false)}},
         {true, true, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(appearanceFromPortal(c.settings), c.expected) << c.name;
    }
}

} // namespace
} // namespace vell::platform

#include <cstdlib>

namespace vell::platform {
namespace {

TEST(PortalAppearance, WithoutASessionBusEverySettingKeepsItsDefault) {
#if defined(__SANITIZE_THREAD__)
    // Qt's D-Bus thread is not instrumented; its hand-offs would read as races.
    GTEST_SKIP() << "not under the thread sanitizer";
#endif
    // A bus address that leads nowhere: the desktop without a settings portal.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vell-test-bus", 1);
    auto appearance = makePortalAppearance();
    EXPECT_EQ(appearance->current(), AppearanceSettings{});
    appearance->observe([](const AppearanceSettings&) {});
}

} // namespace
} // namespace vell::platform
