#pragma once

// One connection to a session bus (sd-bus), closed on destruction. Internal to the backends.

#include <systemd/sd-bus.h>

#include <memory>
#include <optional>
#include <string>

namespace vell::platform::detail {

struct SessionBusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using SessionBus = std::unique_ptr<sd_bus, SessionBusDeleter>;

// The user's session bus, or the bus at `address`; null when it cannot be reached.
inline SessionBus openSessionBus(const std::optional<std::string>& address) {
    sd_bus* bus = nullptr;
    if (!address) {
        if (sd_bus_open_user(&bus) < 0) {
            return nullptr;
        }
        return SessionBus(bus);
    }
    if (sd_bus_new(&bus) < 0) {
        return nullptr;
    }
    SessionBus owned(bus);
    if (sd_bus_set_address(bus, address->c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0) {
        return nullptr;
    }
    return owned;
}

} // namespace vell::platform::detail
