#include "VellStorage/NoteFiles/FileOperations.hpp"

#include "VellCore/Foundation/UUID.hpp"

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

// Closes the descriptor and removes the temporary file unless released.
class TemporaryFile {
public:
    TemporaryFile(fs::path path, int descriptor) : path_(std::move(path)), fd_(descriptor) {}
    ~TemporaryFile() {
        closeDescriptor();
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int descriptor() const { return fd_; }
    const fs::path& path() const { return path_; }
    int closeDescriptor() {
        if (fd_ < 0) return 0;
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }
    void release() { path_.clear(); }

private:
    fs::path path_;
    int fd_;
};

} // namespace

namespace {

// Writes `bytes` to a new temporary file beside `file`; the returned guard owns it.
std::unique_ptr<TemporaryFile> writeTemporary(const fs::path& file, std::string_view bytes) {
    const fs::path temporary =
        file.parent_path() / ("." + file.filename().string() + "." + UUID::random().uuidString() + ".tmp");
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) fail("cannot create file", temporary, errno);
    auto guard = std::make_unique<TemporaryFile>(temporary, descriptor);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write file", temporary, errno);
        }
        written += static_cast<std::size_t>(n);
    }
    return guard;
}

void syncAndClose(TemporaryFile& temporary) {
    if (::fdatasync(temporary.descriptor()) != 0) fail("cannot write file", temporary.path(), errno);
    if (temporary.closeDescriptor() != 0) fail("cannot write file", temporary.path(), errno);
}

void moveIntoPlace(TemporaryFile& temporary, const fs::path& file) {
    if (::rename(temporary.path().c_str(), file.c_str()) != 0) fail("cannot replace file", file, errno);
    temporary.release();
}

} // namespace

void writeAtomically(const fs::path& file, std::string_view bytes) {
    auto temporary = writeTemporary(file, bytes);
    syncAndClose(*temporary);
    moveIntoPlace(*temporary, file);
}

struct AtomicWriteBatch::Pending {
    fs::path file;
    std::unique_ptr<TemporaryFile> temporary;
};

AtomicWriteBatch::AtomicWriteBatch() = default;
AtomicWriteBatch::~AtomicWriteBatch() = default;

void AtomicWriteBatch::add(const fs::path& file, std::string_view bytes) {
    pending_.push_back(Pending{file, writeTemporary(file, bytes)});
}

void AtomicWriteBatch::commit() {
    // The files are synced side by side: each sync waits for a journal commit, and syncs that
    // wait together share one, where one after another they would pay one each.
    std::vector<std::future<void>> others;
    for (std::size_t i = 1; i < pending_.size(); ++i) {
        others.push_back(std::async(std::launch::async,
                                    [&temporary = *pending_[i].temporary] { syncAndClose(temporary); }));
    }
    std::exception_ptr failure;
    try {
        if (!pending_.empty()) syncAndClose(*pending_.front().temporary);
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
    for (auto& entry : pending_) moveIntoPlace(*entry.temporary, entry.file);
    pending_.clear();
}

std::string readFile(const fs::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) fail("cannot read file", file, errno);
    std::string content;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t n = ::read(descriptor, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(descriptor);
            fail("cannot read file", file, error);
        }
        if (n == 0) break;
        content.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(descriptor);
    return content;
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
