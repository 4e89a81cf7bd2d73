#pragma once

// The installer journey identifier: a UUID the download stamps on the packaged file in an
// extended attribute, which the usage funnel uses as the journey of its events. Any thread.

#include "VellCore/Foundation/UUID.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace vell::InstallerJourney {

inline constexpr std::string_view attributeName = "user.vell.application-instance";

// Exactly 36 bytes of UTF-8 that are a hyphenated UUID in either case; none otherwise, and none
// when the attribute is missing or unreadable (links are followed).
std::optional<UUID> read(const std::filesystem::path& file);
// The rule `read` applies to the attribute's bytes.
std::optional<UUID> fromAttribute(std::string_view bytes);

} // namespace vell::InstallerJourney
