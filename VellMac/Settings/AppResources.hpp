#pragma once

// Finds the folder holding the application's packaged artwork ("Vell_VellMac.bundle"), both
// when the program runs from its installed package and from a build folder. Found once; any
// thread.

#include <filesystem>
#include <optional>

namespace vell::AppResources {

inline constexpr std::string_view bundleFolderName = "Vell_VellMac.bundle";

// One lookup from `start` (a package or code folder): its "Resources" folder's resource folder;
// none for an application package (".app") without one; otherwise the resource folder inside
// `start`, then the one beside it.
std::optional<std::filesystem::path> resolve(const std::filesystem::path& start);

// The lookup from the folder of the running code, then from `mainFolder`; none when both fail.
std::optional<std::filesystem::path> locate(const std::filesystem::path& codeFolder,
                                            const std::filesystem::path& mainFolder);

// `locate` from this program's own folder, done on first use and kept.
const std::optional<std::filesystem::path>& bundle();

} // namespace vell::AppResources
