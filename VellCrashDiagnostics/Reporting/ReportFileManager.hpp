#pragma once

// The file operations of crash reporting's purge and paths, behind one small seam so that tests
// can make a removal fail or stop the process halfway. The default manager is the real file
// system; symbolic links are never followed out of a folder being removed.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vell {

class ReportFileManager {
public:
    virtual ~ReportFileManager() = default;

    // Whether anything (a file, a folder, a link) is at `path`.
    virtual bool fileExists(const std::filesystem::path& path) const;
    // Removes a file or a whole folder; throws on failure.
    virtual void removeItem(const std::filesystem::path& path);
    // Creates the folder with any missing intermediate folders (private to the user); throws.
    virtual void createDirectory(const std::filesystem::path& path);
    // Temporary name, fsync, rename; a private file. Throws.
    virtual void writeAtomically(const std::filesystem::path& path, const std::string& bytes);

    // The user's cache folders: $XDG_CACHE_HOME when absolute, else ~/.cache.
    virtual std::vector<std::filesystem::path> cachesDirectories() const;
    // The user's data folders: $XDG_DATA_HOME when absolute, else ~/.local/share.
    virtual std::vector<std::filesystem::path> applicationSupportDirectories() const;
    virtual std::filesystem::path temporaryDirectory() const;
    virtual std::filesystem::path homeDirectory() const;

    static std::shared_ptr<ReportFileManager> defaultManager();
};

} // namespace vell
