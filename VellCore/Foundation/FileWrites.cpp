#include "VellCore/Foundation/FileWrites.hpp"

#include "VellCore/Foundation/UUID.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vell::files {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

} // namespace

void writeAll(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write file", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string readWholeFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot read file", path, errno);
    std::string content;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            fail("cannot read file", path, error);
        }
        if (got == 0)
            break;
        content.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

AtomicReplacement::AtomicReplacement(fs::path target, std::string_view bytes,
                                     std::optional<mode_t> exactMode)
    : target_(std::move(target)),
      temporary_(target_.parent_path() /
                 ("." + target_.filename().string() + "." + UUID::random().uuidString() + ".tmp")) {
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                 exactMode.value_or(0666));
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        fail("cannot create file", target_, error);
    }
    try {
        // The umask can only have taken bits away; a stricter result is as wrong as a wider one.
        if (exactMode && ::fchmod(fd_, *exactMode) != 0)
            fail("cannot set permissions", temporary_, errno);
        writeAll(fd_, bytes, temporary_);
    } catch (...) {
        // No destructor runs for a constructor that throws: the temporary goes here.
        ::close(fd_);
        ::unlink(temporary_.c_str());
        throw;
    }
}

AtomicReplacement::~AtomicReplacement() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

void AtomicReplacement::sync() {
    if (::fdatasync(fd_) != 0)
        fail("cannot write file", temporary_, errno);
    const int result = ::close(fd_);
    fd_ = -1;
    if (result != 0)
        fail("cannot write file", temporary_, errno);
}

void AtomicReplacement::commit() {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        fail("cannot replace file", target_, errno);
    temporary_.clear();
}

void writeAtomically(const fs::path& file, std::string_view bytes,
                     std::optional<mode_t> exactMode) {
    AtomicReplacement replacement(file, bytes, exactMode);
    replacement.sync();
    replacement.commit();
}

} // namespace vell::files
