#include "VellAudio/Journal/JournalFileIO.hpp"

#include "VellCore/Foundation/UUID.hpp"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vell::journal {
namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void writeAll(int fd, std::string_view bytes, const std::string& what) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno(what);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

std::string readWholeFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throwErrno("open " + path.filename().string());
    }
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int saved = errno;
            ::close(fd);
            errno = saved;
            throwErrno("read " + path.filename().string());
        }
        if (got == 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return out;
}

void writeAtomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path temporary =
        path.parent_path() / ("." + path.filename().string() + "." + UUID::random().description());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throwErrno("create " + temporary.filename().string());
    }
    try {
        writeAll(fd, bytes, "write " + temporary.filename().string());
        if (::fsync(fd) != 0) {
            throwErrno("sync " + temporary.filename().string());
        }
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    ::close(fd);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        throwErrno("rename " + path.filename().string());
    }
}

LineFile::LineFile(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) {
        throwErrno("open " + path.filename().string());
    }
}

LineFile::~LineFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

LineFile::LineFile(LineFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LineFile& LineFile::operator=(LineFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void LineFile::append(std::string_view bytes) {
    if (fd_ < 0) {
        errno = EBADF;
        throwErrno("append to a closed file");
    }
    writeAll(fd_, bytes, "append");
}

void LineFile::close() {
    if (fd_ < 0) {
        return;
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        throwErrno("close");
    }
}

} // namespace vell::journal
