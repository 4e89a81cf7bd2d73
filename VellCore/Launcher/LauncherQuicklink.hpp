#pragma once

// A named URL template with the placeholder "{query}" (a web search, say), opened with the
// user's text put into the template. All four keys are always written and required.

#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vell {

struct LauncherQuicklink {
    UUID id;
    // Shown, and the trigger phrase that picks the quicklink in a query.
    std::string name;
    // "{query}" marks where the user's text goes (any number of times, or not at all).
    std::string template_;
    // A switched-off quicklink stays in the list but is not offered.
    bool isEnabled = true;

    // Google and DuckDuckGo, with fixed identities.
    static const std::vector<LauncherQuicklink>& defaults();

    bool requiresInput() const;
    // The URL to open for `input` (trimmed, percent-encoded, put in for every "{query}").
    // Throws CommandError "Enter a search query." when the template needs input and there is
    // none, and "Use an HTTP or HTTPS URL. Put {query} where search text belongs." for a blank
    // name or a result that is not an http(s) URL with a host and without user information.
    URL destination(std::string_view input) const;

    friend bool operator==(const LauncherQuicklink&, const LauncherQuicklink&) = default;
};

// Keys "id", "name", "template", "isEnabled".
void encode(JSONEncoder& encoder, const LauncherQuicklink& quicklink);
void decode(const JSONDecoder& decoder, LauncherQuicklink& quicklink);

} // namespace vell
