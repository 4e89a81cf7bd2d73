#include "VellMac/Launch/LaunchAtLoginCenter.hpp"

#include <array>
#include <stdexcept>
#include <utility>

namespace vell {

namespace {
struct StateNames {
    LaunchAtLoginState state;
    std::string_view raw;
    std::string_view display;
};
constexpr std::array<StateNames, 4> stateNames{{
    {LaunchAtLoginState::disabled, "disabled", "Off"},
    {LaunchAtLoginState::enabled, "enabled", "Enabled"},
    {LaunchAtLoginState::requiresApproval, "requiresApproval", "Needs approval in System Settings"},
    {LaunchAtLoginState::unavailable, "unavailable", "Not available"},
}};

const StateNames& names(LaunchAtLoginState state) {
    for (const auto& entry : stateNames) {
        if (entry.state == state) {
            return entry;
        }
    }
    return stateNames.back();
}
} // namespace

std::string_view rawValue(LaunchAtLoginState state) {
    return names(state).raw;
}

std::optional<LaunchAtLoginState> launchAtLoginStateFromRawValue(std::string_view raw) {
    for (const auto& entry : stateNames) {
        if (entry.raw == raw) {
            return entry.state;
        }
    }
    return std::nullopt;
}

std::string_view displayName(LaunchAtLoginState state) {
    return names(state).display;
}

bool isRequested(LaunchAtLoginState state) {
    return state == LaunchAtLoginState::enabled || state == LaunchAtLoginState::requiresApproval;
}

LaunchAtLoginState launchAtLoginState(platform::LoginItemStatus status) {
    switch (status) {
    case platform::LoginItemStatus::notRegistered:
    case platform::LoginItemStatus::notFound:
        return LaunchAtLoginState::disabled;
    case platform::LoginItemStatus::enabled:
        return LaunchAtLoginState::enabled;
    case platform::LoginItemStatus::requiresApproval:
        return LaunchAtLoginState::requiresApproval;
    }
    return LaunchAtLoginState::unavailable;
}

LaunchAtLoginCenter::LaunchAtLoginCenter(std::shared_ptr<platform::LoginItem> item,
                                         std::function<void()> openSettings)
    : item_(std::move(item)), openSettings_(std::move(openSettings)) {}

LaunchAtLoginState LaunchAtLoginCenter::state() const {
    return item_ ? launchAtLoginState(item_->status()) : LaunchAtLoginState::unavailable;
}

void LaunchAtLoginCenter::setEnabled(bool enabled) {
    if (!item_) {
        throw std::runtime_error("Launch at login is not available on this desktop.");
    }
    item_->setEnabled(enabled);
}

void LaunchAtLoginCenter::openSystemSettings() const {
    if (openSettings_) {
        openSettings_();
    }
}

} // namespace vell
