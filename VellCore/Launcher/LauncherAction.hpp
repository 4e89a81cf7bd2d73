#pragma once

// The ways a launcher result can be opened. No JSON form.

#include <array>
#include <optional>
#include <string_view>

namespace vell {

enum class LauncherAction { open, reveal, copyPath };

inline constexpr std::array<LauncherAction, 3> allLauncherActions = {
    LauncherAction::open, LauncherAction::reveal, LauncherAction::copyPath};

// "open", "reveal", "copyPath".
std::string_view rawValue(LauncherAction action);
// "Open", "Show in Folder", "Copy Path".
std::string_view title(LauncherAction action);
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <> std::optional<LauncherAction> fromRawValue<LauncherAction>(std::string_view text);

} // namespace vell
