#pragma once

// The data folder and the fixed folders and files inside it. Pure naming: only `live` creates
// anything, and only the folders the recording features write into first; the code that first
// writes into the others creates them.

#include <filesystem>
#include <string_view>

namespace vell::platform {
class FileLocations;
}

namespace vell::storage {

struct AppSupportPaths {
    std::filesystem::path root;
    std::filesystem::path recordings;          // root/Recordings
    std::filesystem::path notetaker;           // root/Notetaker
    std::filesystem::path meetings;            // root/Meetings
    std::filesystem::path recoveredRecordings; // root/Recovered Recordings
    std::filesystem::path liveMeetingChunks;   // root/LiveMeetingChunks
    std::filesystem::path dictationChunks;     // root/LiveMeetingChunks/dictation
    std::filesystem::path databaseFile;        // root/vell.sqlite
    std::filesystem::path agentAccess;         // root/Agent Access
    std::filesystem::path agentAccessMarker;   // root/Agent Access/enabled
    std::filesystem::path agentAccessHelper;   // root/Agent Access/VellMCP

    // Names every field below `root`; touches nothing on disk.
    explicit AppSupportPaths(const std::filesystem::path& root);

    // The application's own data folder, `directoryName` inside the first application-support
    // folder, with "Recordings", "Meetings" and "Recovered Recordings" created (the data folder
    // with the first). Throws std::system_error(ENOENT) when there is no application-support
    // folder or `directoryName` is not one path component, before creating anything; a folder
    // that cannot be created throws the file system's error, and folders made before it stay.
    // `allowDebugOverride` is accepted for the start-up configuration and changes nothing.
    static AppSupportPaths live(std::string_view directoryName, bool allowDebugOverride,
                                const platform::FileLocations& locations);

    static std::filesystem::path dictationChunksIn(const std::filesystem::path& folder);

    friend bool operator==(const AppSupportPaths&, const AppSupportPaths&) = default;
};

} // namespace vell::storage
