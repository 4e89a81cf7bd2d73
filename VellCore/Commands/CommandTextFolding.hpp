#pragma once

// Private to VellCore/Commands and VellCore/Launcher: the folding under which trigger phrases
// become tool names and matching keys. Case, diacritics and character width are ignored
// (compatibility decomposition, combining marks dropped, full case folding, recomposed), with
// no locale-specific rules. Pure, any thread.

#include <string>
#include <string_view>

namespace vell::commands_detail {

std::string foldedForMatching(std::string_view text);

} // namespace vell::commands_detail
