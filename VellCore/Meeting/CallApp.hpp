#pragma once

#include "VellCore/AudioInput/AudioInputProcess.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// An application that takes microphone input for calls, or a web browser a call may run in.
// Identified by `id`; equality covers all four fields, the identifier lists in order.
struct CallApp {
    // Stable lower-case key ("zoom", "chrome"): what the automation policy and notifications carry.
    std::string id;
    // Display name ("Zoom"); texts naming a call's application use it only when not a browser.
    std::string name;
    bool isBrowser = false;
    // The application identifiers of the entry, in lookup order, stored lower-cased.
    std::vector<std::string> bundleIdentifiers;

    CallApp() = default;
    // Stores each identifier lower-cased, in order; nothing is trimmed.
    CallApp(std::string id, std::string name, bool isBrowser,
            const std::vector<std::string>& bundleIdentifiers);

    friend bool operator==(const CallApp& a, const CallApp& b);
};

// The fixed table of call applications and its two lookups. Immutable after a thread-safe
// first use; callable from any thread.
namespace CallAppCatalog {
// The entries in lookup order.
const std::vector<CallApp>& all();
// Exact, case-sensitive lookup by `id`.
const CallApp* app(std::string_view id);
// The first entry (table order, then identifier order) holding an identifier equal to the
// lower-cased input or of which the input is a dotted descendant ("us.zoom.xos" under
// "us.zoom"; "us.zoomer" is not). Nothing for an empty input.
const CallApp* appForBundleIdentifier(std::string_view bundleIdentifier);
} // namespace CallAppCatalog

} // namespace vell

template <> struct std::hash<vell::CallApp> {
    std::size_t operator()(const vell::CallApp& app) const noexcept;
};
