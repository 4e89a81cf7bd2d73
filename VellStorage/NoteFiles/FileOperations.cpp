#include "VellStorage/NoteFiles/FileOperations.hpp"

#include "VellCore/Foundation/FileWrites.hpp"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <exception>
#include <future>
#include <vector>
#include <memory>
#include <system_error>

namespace vell::storage::files {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

} // namespace

struct AtomicWriteBatch::Pending {
    std::unique_ptr<vell::files::AtomicReplacement> replacement;
};

void writeAtomically(const fs::path& file, std::string_view bytes) {
    vell::files::writeAtomically(file, bytes, std::nullopt);
}

void writeAtomically(const fs::path& file, std::string_view bytes, fs::perms permissions) {
    vell::files::writeAtomically(file, bytes, static_cast<mode_t>(permissions));
}

void createDirectories(const fs::path& folder, fs::perms permissions) {
    const mode_t mode = static_cast<mode_t>(permissions);
    fs::path path;
    for (const fs::path& component : folder.lexically_normal()) {
        if (component.empty()) continue; // the empty piece after a trailing separator
        path /= component;
        if (::mkdir(path.c_str(), mode) != 0) {
            if (errno == EEXIST) continue; // kept as it is (a link to a folder is followed)
            fail("cannot create folder", path, errno);
        }
        // The new folder has at most `mode` (the umask only removes bits); make it exactly
        // that before anything goes into it, through a descriptor of the folder itself.
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0) fail("cannot set permissions", path, errno);
        const int result = ::fchmod(descriptor, mode);
        const int error = errno;
        ::close(descriptor);
        if (result != 0) fail("cannot set permissions", path, error);
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) fail("cannot create folder", folder, errno);
    if (!S_ISDIR(status.st_mode)) fail("cannot create folder", folder, ENOTDIR);
}

AtomicWriteBatch::AtomicWriteBatch() = default;
AtomicWriteBatch::~AtomicWriteBatch() = default;

void AtomicWriteBatch::add(const fs::path& file, std::string_view bytes) {
    pending_.push_back(Pending{std::make_unique<vell::files::AtomicReplacement>(file, bytes, std::nullopt)});
}

void AtomicWriteBatch::commit() {
    // The files are synced side by side: each sync waits for a journal commit, and syncs that
    // wait together share one, where one after another they would pay one each.
    std::vector<std::future<void>> others;
    for (std::size_t i = 1; i < pending_.size(); ++i) {
        others.push_back(std::async(std::launch::async,
                                    [&replacement = *pending_[i].replacement] { replacement.sync(); }));
    }
    std::exception_ptr failure;
    try {
        if (!pending_.empty()) pending_.front().replacement->sync();
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto& other : others) {
        try {
            other.get();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    for (auto& entry : pending_) entry.replacement->commit();
    pending_.clear();
}

std::optional<std::string> linkDestination(const fs::path& link) {
    std::error_code error;
    fs::path destination = fs::read_symlink(link, error);
    if (error) return std::nullopt;
    return destination.string();
}

bool entryExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

std::string shortestDecimal(double value) {
    std::array<char, 64> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

} // namespace vell::storage::files
