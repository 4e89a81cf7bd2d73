#pragma once

// The switch that lets agent applications reach the user's notes and commands through the
// helper program, and the little the application and the helper tell each other about the
// agent applications that connected. Plain files beside the marker "enabled" in the folder
// "Agent Access" are the whole protocol between the two programs:
//
//   enabled              present: access is on (content "enabled\n", never read)
//   enabled.initialized  present: the default was applied or the user chose; never again on
//   connected            present: an agent application connected at least once
//   clients              the names of connected agent applications, oldest first, one a line
//
// Every write replaces its file atomically with the process's default permissions, so a
// reader in the other program never sees a partial file. Reading never fails: what cannot be
// seen reads as off, not connected, or no names.
//
// Threading: a plain value holding one path and no lock; any thread. Two processes recording
// client names at the same moment may each write its own list (the later one wins).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vell::storage {

class AgentAccessGate {
public:
    static constexpr std::size_t maximumRecordedClients = 16;
    static constexpr std::size_t maximumClientNameCharacters = 64;

    explicit AgentAccessGate(std::filesystem::path markerURL) : markerURL_(std::move(markerURL)) {}

    const std::filesystem::path& markerURL() const { return markerURL_; }
    std::filesystem::path initializationURL() const;
    std::filesystem::path connectionURL() const;
    std::filesystem::path clientsURL() const;

    // Whether the marker exists (a link is followed).
    bool isEnabled() const;
    // Switches access on the first time only: nothing once the initialization mark exists.
    void enableByDefaultIfNeeded() const;
    // Records that the choice was made, then creates or removes the marker. Throws the file
    // system's error at the first step that fails; the steps after it do not run.
    void setEnabled(bool enabled) const;

    // Whether the connection mark exists.
    bool hasConnectedClient() const;
    // Creates the connection mark when it is missing; throws the file system's error.
    void recordClientConnection() const;

    // The recorded names in file order; empty when the list cannot be read. Invalid UTF-8
    // reads as U+FFFD; a carriage return before a line feed is one character with it and so
    // does not end a name.
    std::vector<std::string> clientNames() const;
    // Adds `name` to the end of the list, keeping the last 16. The name loses its control and
    // format characters and its surrounding blanks and tabs, and is cut to 64 characters;
    // nothing is written when that leaves nothing or the name (canonically) is listed already.
    void recordClient(std::string_view name) const;

    // The name as `recordClient` would list it (possibly empty).
    static std::string cleanedClientName(std::string_view name);

    friend bool operator==(const AgentAccessGate&, const AgentAccessGate&) = default;

private:
    void createFolder() const;

    std::filesystem::path markerURL_;
};

} // namespace vell::storage
