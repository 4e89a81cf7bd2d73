#include "VellStorage/NoteFiles/FileOperations.hpp"

#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Foundation/FileWrites.hpp"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace vell::storage::files {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

} // namespace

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
        if (component.empty())
            continue; // the empty piece after a trailing separator
        path /= component;
        if (::mkdir(path.c_str(), mode) != 0) {
            if (errno == EEXIST)
                continue; // kept as it is (a link to a folder is followed)
            fail("cannot create folder", path, errno);
        }
        // The new folder has at most `mode` (the umask only removes bits); make it exactly
        // that before anything goes into it, through a descriptor of the folder itself.
        const int descriptor =
            ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0)
            fail("cannot set permissions", path, errno);
        const int result = ::fchmod(descriptor, mode);
        const int error = errno;
        ::close(descriptor);
        if (result != 0)
            fail("cannot set permissions", path, error);
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        fail("cannot create folder", folder, errno);
    if (!S_ISDIR(status.st_mode))
        fail("cannot create folder", folder, ENOTDIR);
}

StagedFileWrites::StagedFileWrites() = default;

StagedFileWrites::~StagedFileWrites() {
    closeAll();
}

StagedFileWrites::StagedFileWrites(StagedFileWrites&& other) noexcept
    : files_(std::exchange(other.files_, {})) {}

StagedFileWrites& StagedFileWrites::operator=(StagedFileWrites&& other) noexcept {
    if (this != &other) {
        closeAll();
        files_ = std::exchange(other.files_, {});
    }
    return *this;
}

void StagedFileWrites::closeAll() noexcept {
    for (const File& file : files_)
        ::close(file.fd);
    files_.clear();
}

void StagedFileWrites::add(const fs::path& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        fail("cannot create file", file, errno);
    files_.push_back(File{file, fd});
    vell::files::writeAll(fd, bytes, file);
}

void StagedFileWrites::sync() {
    std::vector<File> files = std::exchange(files_, {});
    // Every file's writeback is started before the first wait, so that the blocks of all of
    // them are allocated before the journal commit the first sync waits for: the later syncs
    // then find their part done. Only a hint: a file system that cannot start the writeback
    // early costs time, never safety.
    for (const File& file : files)
        ::sync_file_range(file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    int failure = 0;
    const fs::path* failed = nullptr;
    for (const File& file : files) {
        // Every file is closed, whatever happened to the ones before it.
        if (failure == 0 && ::fdatasync(file.fd) != 0) {
            failure = errno;
            failed = &file.path;
        }
        if (::close(file.fd) != 0 && failure == 0) {
            failure = errno;
            failed = &file.path;
        }
    }
    if (failure != 0)
        fail("cannot write file", *failed, failure);
}

namespace {

// Two threads: two connections (the application's two stores) each syncing a revision at the
// same moment need not wait for each other. Never destroyed, like the shared pool.
ThreadPoolExecutor& syncPool() {
    static ThreadPoolExecutor* const pool = new ThreadPoolExecutor(2);
    return *pool;
}

} // namespace

struct BackgroundSync::State {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;          // guarded by mutex
    std::exception_ptr failure; // guarded by mutex
};

BackgroundSync::BackgroundSync(std::function<void()> work) : state_(std::make_shared<State>()) {
    syncPool().schedule([state = state_, work = std::move(work)]() mutable {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // The work, and this thread's hold on its failure, end before the owner is told: once
        // the owner goes on, nothing of them is left on this thread.
        work = nullptr;
        std::lock_guard lock(state->mutex);
        state->failure = std::move(failure);
        state->done = true;
        state->finished.notify_all();
    });
}

namespace {

void awaitDone(BackgroundSync::State& state) {
    std::unique_lock lock(state.mutex);
    state.finished.wait(lock, [&] { return state.done; });
}

} // namespace

BackgroundSync::~BackgroundSync() {
    if (state_)
        awaitDone(*state_);
}

BackgroundSync::BackgroundSync(BackgroundSync&&) noexcept = default;

BackgroundSync& BackgroundSync::operator=(BackgroundSync&& other) noexcept {
    if (this != &other) {
        if (state_)
            awaitDone(*state_);
        state_ = std::move(other.state_);
    }
    return *this;
}

void BackgroundSync::wait() {
    if (!state_)
        return;
    awaitDone(*state_);
    std::exception_ptr failure;
    {
        std::lock_guard lock(state_->mutex);
        failure = std::move(state_->failure);
    }
    state_.reset();
    if (failure)
        std::rethrow_exception(failure);
}

std::optional<std::string> linkDestination(const fs::path& link) {
    std::error_code error;
    fs::path destination = fs::read_symlink(link, error);
    if (error)
        return std::nullopt;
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
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

} // namespace vell::storage::files
