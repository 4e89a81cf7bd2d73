#pragma once

// The application whose window is active, as the window manager reports it.

#include <cstdint>
#include <optional>
#include <string>

namespace vell::platform {

struct ActiveApplication {
    std::int32_t processIdentifier = 0;
    // Its desktop-entry id when it can be told (e.g. "org.gnome.Terminal"), else absent.
    std::optional<std::string> applicationID;

    friend bool operator==(const ActiveApplication&, const ActiveApplication&) = default;
};

class FrontmostApplication {
public:
    virtual ~FrontmostApplication() = default;
    virtual std::optional<ActiveApplication> current() = 0;
};

} // namespace vell::platform
