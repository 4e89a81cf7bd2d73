#pragma once

// The XDG base-directory rule for a user's configuration: $XDG_CONFIG_HOME when it is an
// absolute path, else the home folder's ".config"; empty when neither is known. Header-only so
// interface code may use it without a backend.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vell::platform {

using EnvironmentVariable = std::function<std::optional<std::string>(const char*)>;

inline std::filesystem::path configHome(const EnvironmentVariable& environment) {
    if (const auto configured = environment("XDG_CONFIG_HOME");
        configured && std::filesystem::path(*configured).is_absolute()) {
        return *configured;
    }
    if (const auto home = environment("HOME"); home && std::filesystem::path(*home).is_absolute()) {
        return std::filesystem::path(*home) / ".config";
    }
    return {};
}

} // namespace vell::platform
