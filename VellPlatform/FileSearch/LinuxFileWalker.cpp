#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellPlatform/FileSearch/FileWalker.hpp"

#include <chrono>
#include <deque>
#include <set>

namespace vell::platform {
namespace {

constexpr std::size_t batchSize = 64;

// Folders of the system, never the user's files.
bool isSystemFolder(const std::filesystem::path& path) {
    static const std::set<std::string> system = {
        "/proc",  "/sys",   "/dev", "/run",  "/boot", "/etc", "/usr", "/var", "/lib",
        "/lib32", "/lib64", "/bin", "/sbin", "/snap", "/srv", "/opt", "/tmp", "/lost+found"};
    return system.contains(path.string()) || path.filename() == "lost+found";
}

} // namespace

Task<void> LinuxFileWalker::walk(std::filesystem::path folder, Matches matches,
                                 FileWalkLimits limits, Receive receive) {
    co_await resumeOn(blockingWorkPool());
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(limits.maximumSeconds));
    std::deque<std::pair<std::filesystem::path, int>> folders{{folder, 0}};
    std::vector<std::string> batch;
    std::size_t seen = 0;
    bool limited = false;
    while (!folders.empty() && !limited) {
        auto [current, depth] = folders.front();
        folders.pop_front();
        std::error_code error;
        std::filesystem::directory_iterator entries(
            current, std::filesystem::directory_options::skip_permission_denied, error);
        if (error) {
            continue;
        }
        for (const auto& entry : entries) {
            checkCancellation();
            if (++seen > limits.maximumEntries || std::chrono::steady_clock::now() > deadline) {
                limited = true;
                break;
            }
            const auto name = entry.path().filename().string();
            if (name.empty() || name.front() == '.') {
                continue; // hidden
            }
            std::error_code statusError;
            const bool isFolder = entry.is_directory(statusError) && !entry.is_symlink(statusError);
            if (matches(name)) {
                batch.push_back(entry.path().string());
            }
            if (isFolder && depth < limits.maximumDepth && !isSystemFolder(entry.path())) {
                folders.emplace_back(entry.path(), depth + 1);
            }
            if (batch.size() >= batchSize) {
                std::vector<std::string> full = std::move(batch);
                batch.clear();
                co_await receive(std::move(full));
            }
        }
    }
    if (!batch.empty()) {
        co_await receive(std::move(batch));
    }
}

} // namespace vell::platform
