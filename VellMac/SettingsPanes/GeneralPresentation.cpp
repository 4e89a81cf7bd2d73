#include "VellMac/SettingsPanes/GeneralPresentation.hpp"

namespace vell {

std::string loginFooter(LaunchAtLoginState state, const std::string& message) {
    if (state == LaunchAtLoginState::unavailable) {
        return "Login Items are currently unavailable. Try turning it on again, or open Login "
               "Items.";
    }
    if (state == LaunchAtLoginState::requiresApproval) {
        return "Allow Vell One in Login Items to finish setup.";
    }
    if (!message.empty()) {
        return "Couldn\u2019t update Login Items.";
    }
    return {};
}

bool showsOpenLoginItems(LaunchAtLoginState state, const std::string& message) {
    return !loginFooter(state, message).empty();
}

bool launchAtLoginIsRequested(LaunchAtLoginState state) {
    return state == LaunchAtLoginState::enabled || state == LaunchAtLoginState::requiresApproval;
}

} // namespace vell
