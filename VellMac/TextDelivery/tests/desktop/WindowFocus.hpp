#pragma once

#include <cstdint>

namespace vell {

// Gives the viewable window of that process the input focus and names it in _NET_ACTIVE_WINDOW;
// false when the process shows no window yet.
bool focusWindowOf(std::int32_t processIdentifier);

} // namespace vell
