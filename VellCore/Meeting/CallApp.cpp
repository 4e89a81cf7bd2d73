#include "VellCore/Meeting/CallApp.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/Text/CaseMapping.hpp"

#include <unordered_map>

namespace vell {

CallApp::CallApp(std::string id, std::string name, bool isBrowser,
                 const std::vector<std::string>& identifiers)
    : id(std::move(id)), name(std::move(name)), isBrowser(isBrowser) {
    bundleIdentifiers.reserve(identifiers.size());
    for (const auto& identifier : identifiers) {
        bundleIdentifiers.push_back(text::lowercased(identifier));
    }
}

bool operator==(const CallApp& a, const CallApp& b) {
    return equalValues(a.id, b.id) && equalValues(a.name, b.name) && a.isBrowser == b.isBrowser &&
           equalValues(a.bundleIdentifiers, b.bundleIdentifiers);
}

namespace CallAppCatalog {
namespace {

// Each entry lists the identifiers of its original platform first, then the ones this desktop
// reports for the same application: Flatpak application ids, desktop-entry ids and process
// binary names. Binary names carry no dots, so the dotted-descendant rule cannot make one
// swallow another application's reverse-domain identifier.
std::vector<CallApp> makeTable() {
    return {
        CallApp("zoom", "Zoom", false, {"us.zoom", "zoom", "zoomwebviewhost"}),
        CallApp("teams", "Teams", false,
                {"com.microsoft.teams", "com.microsoft.teams2",
                 "com.github.ismaelmartinez.teams_for_linux", "teams-for-linux", "teams"}),
        CallApp("slack", "Slack", false, {"com.tinyspeck.slackmacgap", "com.slack.Slack", "slack"}),
        CallApp("facetime", "FaceTime", false, {"com.apple.FaceTime", "com.apple.avconferenced"}),
        CallApp("webex", "Webex", false,
                {"Cisco-Systems.Spark", "com.webex.meetingmanager", "com.cisco.webexmeetingsapp",
                 "webex", "CiscoCollabHost"}),
        CallApp("discord", "Discord", false,
                {"com.hnc.Discord", "com.hnc.DiscordPTB", "com.hnc.DiscordCanary",
                 "com.discordapp.Discord", "com.discordapp.DiscordCanary", "discord", "discord-ptb",
                 "discord-canary", "discordptb", "discordcanary"}),
        CallApp("whatsapp", "WhatsApp", false,
                {"net.whatsapp.WhatsApp", "desktop.WhatsApp",
                 "com.github.eneshecan.WhatsAppForLinux", "whatsapp-for-linux"}),
        CallApp("chrome", "Chrome", true,
                {"com.google.Chrome", "google-chrome", "google-chrome-stable", "chrome"}),
        CallApp("arc", "Arc", true, {"company.thebrowser.Browser"}),
        CallApp("safari", "Safari", true,
                {"com.apple.Safari", "com.apple.SafariTechnologyPreview", "com.apple.WebKit.GPU"}),
        CallApp("edge", "Edge", true,
                {"com.microsoft.edgemac", "com.microsoft.Edge", "microsoft-edge",
                 "microsoft-edge-stable", "msedge"}),
        CallApp("brave", "Brave", true, {"com.brave.Browser", "brave-browser", "brave"}),
        CallApp("firefox", "Firefox", true,
                {"org.mozilla.firefox", "org.mozilla.firefoxdeveloperedition",
                 "org.mozilla.nightly", "org.mozilla.plugincontainer", "firefox", "firefox-esr",
                 "firefox-bin"}),
    };
}

const std::unordered_map<std::string, const CallApp*>& byID() {
    static const std::unordered_map<std::string, const CallApp*> index = [] {
        std::unordered_map<std::string, const CallApp*> built;
        for (const auto& entry : all()) {
            built.emplace(entry.id, &entry);
        }
        return built;
    }();
    return index;
}

bool names(std::string_view input, std::string_view stored) {
    return input == stored || (input.size() > stored.size() && input.starts_with(stored) &&
                               input[stored.size()] == '.');
}

} // namespace

const std::vector<CallApp>& all() {
    static const std::vector<CallApp> table = makeTable();
    return table;
}

const CallApp* app(std::string_view id) {
    const auto& index = byID();
    const auto found = index.find(std::string(id));
    return found == index.end() ? nullptr : found->second;
}

const CallApp* appForBundleIdentifier(std::string_view bundleIdentifier) {
    const std::string input = text::lowercased(bundleIdentifier);
    if (input.empty()) {
        return nullptr;
    }
    for (const auto& entry : all()) {
        for (const auto& stored : entry.bundleIdentifiers) {
            if (names(input, stored)) {
                return &entry;
            }
        }
    }
    return nullptr;
}

} // namespace CallAppCatalog
} // namespace vell

std::size_t std::hash<vell::CallApp>::operator()(const vell::CallApp& app) const noexcept {
    return vell::hashValues(app.id, app.name, app.isBrowser, app.bundleIdentifiers);
}
