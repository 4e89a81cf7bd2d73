#pragma once

// Where the model store keeps its files: the process-wide instance directory name (set once by
// the application shell at start-up, read by everything that builds store paths) and the
// folders derived from it. On Linux the user's "Application Support" folder is the XDG data
// folder. Any thread: one lock guards the name.

#include <filesystem>
#include <optional>
#include <string>

namespace vell::ModelStorageLocation {

inline constexpr const char* defaultDirectoryName = "Vell One";

// Later readers see the newest name; earlier readers keep what they read.
void configure(std::string instanceDirectoryName);
std::string instanceDirectoryName();

// $XDG_DATA_HOME when it holds an absolute path, else ~/.local/share. Absent when the user has
// no home folder: a relative path would put models in whatever folder the process runs in.
std::optional<std::filesystem::path> applicationSupport();
// applicationSupport / instance directory name.
std::optional<std::filesystem::path> instanceRoot();
// instanceRoot / "Models".
std::optional<std::filesystem::path> modelsRoot();

// $VELL_MODEL_ROOT when it holds an absolute path: normalised ("." and ".." resolved, no
// trailing '/'), not checked for existence. Absent when unset, empty or relative.
std::optional<std::filesystem::path> modelRootOverride();

// The store's own models folder: $VELL_MODEL_ROOT when it is set to an absolute path
// (normalised), else applicationSupport; then the instance directory name and "Models".
// Absent when neither gives a folder.
std::optional<std::filesystem::path> storeModelsRoot();

} // namespace vell::ModelStorageLocation
