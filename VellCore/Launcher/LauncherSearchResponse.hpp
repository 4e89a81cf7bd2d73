#pragma once

// The reply of a file search: the results as ranked, and a notice to show with them (the
// folders whose search failed), empty when there is nothing to say. No JSON form.

#include "VellCore/Launcher/LauncherItem.hpp"

#include <string>
#include <vector>

namespace vell {

struct LauncherSearchResponse {
    std::vector<LauncherItem> items;
    std::string message;

    friend bool operator==(const LauncherSearchResponse&, const LauncherSearchResponse&) = default;
};

} // namespace vell
