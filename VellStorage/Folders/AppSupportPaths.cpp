#include "VellStorage/Folders/AppSupportPaths.hpp"

#include "VellPlatform/Files/FileLocations.hpp"

#include <cerrno>
#include <system_error>

namespace vell::storage {

namespace fs = std::filesystem;

AppSupportPaths::AppSupportPaths(const fs::path& root_)
    : root(root_), recordings(root_ / "Recordings"), notetaker(root_ / "Notetaker"),
      meetings(root_ / "Meetings"), recoveredRecordings(root_ / "Recovered Recordings"),
      liveMeetingChunks(root_ / "LiveMeetingChunks"),
      dictationChunks(dictationChunksIn(liveMeetingChunks)), databaseFile(root_ / "vell.sqlite"),
      agentAccess(root_ / "Agent Access"), agentAccessMarker(agentAccess / "enabled"),
      agentAccessHelper(agentAccess / "VellMCP") {}

fs::path AppSupportPaths::dictationChunksIn(const fs::path& folder) {
    return folder / "dictation";
}

AppSupportPaths AppSupportPaths::live(std::string_view directoryName, bool /*allowDebugOverride*/,
                                      const platform::FileLocations& locations) {
    auto folders = locations.applicationSupportDirectories();
    // "." and ".." are single components too, but they would name a folder outside the one
    // the application owns.
    if (folders.empty() || directoryName.empty() ||
        directoryName.find('/') != std::string_view::npos || directoryName == "." ||
        directoryName == "..") {
        throw std::system_error(ENOENT, std::generic_category(), "no data folder");
    }
    AppSupportPaths paths(folders.front() / fs::path(directoryName));
    for (const fs::path* folder :
         {&paths.recordings, &paths.meetings, &paths.recoveredRecordings}) {
        std::error_code error;
        fs::create_directories(*folder, error);
        if (error)
            throw fs::filesystem_error("cannot create folder", *folder, error);
    }
    return paths;
}

} // namespace vell::storage
