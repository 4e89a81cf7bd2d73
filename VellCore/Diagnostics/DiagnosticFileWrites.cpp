#include "VellCore/Diagnostics/DiagnosticFileWrites.hpp"

#include "VellCore/Foundation/UUID.hpp"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace vell::diagnosticfiles {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

void writeAll(int fd, const std::string& bytes, const fs::path& path) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("write " + path.string());
        }
        written += static_cast<std::size_t>(n);
    }
}

void writeAtomically(const fs::path& path, const std::string& bytes) {
    const fs::path temporary = path.string() + ".tmp-" + UUID::random().uuidString();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throwErrno("create " + temporary.string());
    }
    try {
        writeAll(fd, bytes, temporary);
        if (::fsync(fd) != 0) {
            throwErrno("fsync " + temporary.string());
        }
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        throwErrno("replace " + path.string());
    }
}

} // namespace vell::diagnosticfiles
