#include "VellModelStore/Integrity/IntegrityVerifier.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/TaskGroup.hpp"
#include "VellCore/Models/ModelStoreError.hpp"
#include "VellModelStore/Paths/ModelStorePaths.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace vell::IntegrityVerifier {

namespace fs = std::filesystem;

namespace {

std::optional<std::int64_t> sizeOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(info.st_size);
}

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct FileCloser {
    void operator()(const int* fd) const {
        ::close(*fd);
        delete fd;
    }
};

struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

Task<void> verifyChild(ManifestFile file, fs::path folder) {
    verify(file, folder);
    co_return;
}

} // namespace

std::optional<fs::path> fileLocation(const fs::path& folder, const std::string& path) {
    const fs::path relative(path);
    if (path.empty() || relative.is_absolute()) {
        return std::nullopt;
    }
    fs::path joined = folder / relative;
    if (!isStrictlyInside(joined, folder)) {
        return std::nullopt;
    }
    return joined;
}

std::vector<std::string> missingFiles(const ModelManifest& manifest, const fs::path& folder) {
    std::vector<std::string> missing;
    for (const auto& file : manifest.files) {
        const auto location = fileLocation(folder, file.path);
        const auto size = location ? sizeOf(*location) : std::nullopt;
        if (!size || *size != file.byteSize) {
            missing.push_back(file.path);
        }
    }
    return missing;
}

void verify(const ManifestFile& file, const fs::path& folder) {
    const auto location = fileLocation(folder, file.path);
    const auto size = location ? sizeOf(*location) : std::nullopt;
    if (!size) {
        throw ModelStoreError(ModelStoreError::IncompleteInstall{{file.path}});
    }
    if (*size != file.byteSize) {
        throw ModelStoreError(ModelStoreError::SizeMismatch{file.path, file.byteSize, *size});
    }
    if (!file.sha256) {
        return;
    }
    const std::string actual = sha256(*location);
    const std::string expected = lowercase(*file.sha256);
    if (actual != expected) {
        throw ModelStoreError(ModelStoreError::ChecksumMismatch{file.path, expected, actual});
    }
}

std::string sha256(const fs::path& file, std::size_t chunkBytes) {
    const int raw = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (raw < 0) {
        throwErrno("The file could not be opened");
    }
    std::unique_ptr<int, FileCloser> fd(new int(raw));
    ::posix_fadvise(raw, 0, 0, POSIX_FADV_SEQUENTIAL);

    std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::system_error(ENOMEM, std::generic_category(), "SHA-256 is unavailable");
    }
    // One chunk of memory for the whole file, however large it is.
    const std::size_t size = std::max<std::size_t>(chunkBytes, 1);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    for (;;) {
        const ssize_t count = ::read(raw, buffer.get(), size);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throwErrno("The file could not be read");
        }
        if (count == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.get(), static_cast<std::size_t>(count));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0F];
    }
    return text;
}

Task<void> verifyAll(ModelManifest manifest, fs::path folder, std::size_t maximumConcurrency) {
    if (manifest.files.empty()) {
        co_return;
    }
    const std::size_t window =
        std::clamp<std::size_t>(maximumConcurrency, 1, manifest.files.size());
    auto runAll = [&](TaskGroup<void>& group) -> Task<void> {
        std::size_t next = 0;
        for (; next < window; ++next) {
            group.add(verifyChild(manifest.files[next], folder));
        }
        for (;;) {
            // Named before it is tested: g++ 12 miscompiles a co_await in a loop condition.
            const bool finishedOne = co_await group.next();
            if (!finishedOne) {
                break;
            }
            if (next < manifest.files.size()) {
                checkCancellation();
                group.add(verifyChild(manifest.files[next], folder));
                ++next;
            }
        }
    };
    co_await withTaskGroup<void>(std::move(runAll));
}

std::size_t defaultConcurrency() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 4 ? cores - 2 : 2;
}

} // namespace vell::IntegrityVerifier
