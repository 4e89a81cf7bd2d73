#include "VellCore/Foundation/FileWrites.hpp"
#include "VellMac/Install/InstallFileSystem.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vell::install {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void throwErrno(const char* what, const fs::path& path) {
    const int code = errno != 0 ? errno : EIO;
    throw fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

class PosixInstallFileSystem final : public InstallFileSystem {
public:
    std::optional<FileKind> kind(const fs::path& path) const override {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            return std::nullopt;
        }
        if (S_ISLNK(info.st_mode)) {
            return FileKind::symbolicLink;
        }
        if (S_ISREG(info.st_mode)) {
            return FileKind::regular;
        }
        return S_ISDIR(info.st_mode) ? FileKind::directory : FileKind::other;
    }

    bool isExecutable(const fs::path& path) const override {
        return ::access(path.c_str(), X_OK) == 0;
    }

    bool isOnReadOnlyVolume(const fs::path& path) const override {
        struct statvfs info {};
        return ::statvfs(path.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
    }

    fs::path makeTemporaryFolder(const fs::path& parent, std::string_view pattern) override {
        std::error_code ignored;
        fs::create_directories(parent, ignored);
        std::string name = (parent / std::string(pattern)).string();
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        errno = 0;
        if (::mkdtemp(buffer.data()) == nullptr) {
            throwErrno("The installation folder could not be made", parent);
        }
        return fs::path(buffer.data());
    }

    void copyFile(const fs::path& from, const fs::path& to) override {
        std::error_code error;
        if (!fs::copy_file(from, to, fs::copy_options::none, error)) {
            throw fs::filesystem_error("The application could not be copied", from, to, error);
        }
        fs::permissions(to,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        error);
        if (error) {
            throw fs::filesystem_error("The copy could not be made executable", to, error);
        }
    }

    bool sameContents(const fs::path& a, const fs::path& b) const override {
        std::ifstream first(a, std::ios::binary);
        std::ifstream second(b, std::ios::binary);
        if (!first || !second) {
            return false;
        }
        std::vector<char> x(1 << 16), y(1 << 16);
        while (true) {
            first.read(x.data(), std::streamsize(x.size()));
            second.read(y.data(), std::streamsize(y.size()));
            if (first.gcount() != second.gcount() ||
                !std::equal(x.begin(), x.begin() + first.gcount(), y.begin())) {
                return false;
            }
            if (first.gcount() == 0 || !first || !second) {
                return first.eof() && second.eof() && !first.bad() && !second.bad();
            }
        }
    }

    void moveExclusively(const fs::path& from, const fs::path& to) override {
        errno = 0;
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return;
        }
        // Some file systems cannot rename without replacing; a hard link is just as exclusive.
        if (errno != EINVAL && errno != ENOSYS) {
            throwErrno("The application could not be moved into place", to);
        }
        errno = 0;
        if (::link(from.c_str(), to.c_str()) != 0) {
            throwErrno("The application could not be moved into place", to);
        }
        ::unlink(from.c_str());
    }

    void removeAll(const fs::path& path) noexcept override {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }

    std::optional<std::string> readText(const fs::path& path) const override {
        try {
            return files::readWholeFile(path);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    void writeText(const fs::path& path, std::string_view text) override {
        fs::create_directories(path.parent_path());
        files::writeAtomically(path, text, 0644);
    }
};

} // namespace

std::unique_ptr<InstallFileSystem> makePosixInstallFileSystem() {
    return std::make_unique<PosixInstallFileSystem>();
}

} // namespace vell::install
