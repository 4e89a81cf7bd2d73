#pragma once

// The kind of a launcher result, also used as a search filter; and the title of a filter made
// of several sources. Raw values are the case names; the JSON form is the raw value.

#include "VellCore/JSON/JSONFwd.hpp"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vell {

enum class LauncherSource { application, file, shortcut, quicklink, command };

inline constexpr std::array<LauncherSource, 5> allLauncherSources = {
    LauncherSource::application, LauncherSource::file, LauncherSource::shortcut,
    LauncherSource::quicklink, LauncherSource::command};

// Also the source's `id`.
std::string_view rawValue(LauncherSource source);
// "Applications", "Files and folders", "Apple Shortcuts", "Quicklinks", "Custom scripts".
std::string_view title(LauncherSource source);
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <> std::optional<LauncherSource> fromRawValue<LauncherSource>(std::string_view text);
void encode(JSONEncoder& encoder, LauncherSource source);
void decode(const JSONDecoder& decoder, LauncherSource& source);

namespace LauncherScope {
// "Files", "Apps", "Shortcuts and scripts", "Shortcuts", "Scripts", "Quicklinks" for those
// exact sets; otherwise the members' titles in source order joined by ", " ("" for none).
std::string title(const std::set<LauncherSource>& sources);
} // namespace LauncherScope

} // namespace vell
