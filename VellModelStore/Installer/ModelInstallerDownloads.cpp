// ModelInstaller: downloading a manifest's files into staging, a few at a time, each into a
// ".part" file that is resumed with a range request and retried with back-off.

#include "VellModelStore/Installer/ModelInstaller.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/TaskGroup.hpp"
#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellModelStore/Installer/InstallProgressAccumulator.hpp"
#include "VellModelStore/Integrity/IntegrityVerifier.hpp"
#include "VellModelStore/Network/ModelByteStreaming.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <random>
#include <system_error>
#include <unistd.h>

namespace vell {

namespace fs = std::filesystem;

namespace {

double drawJitter() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.5, 1.5)(generator);
}

// A transfer error of the network library becomes the store's retryable transport failure.
[[noreturn]] void rethrowMapped(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformError& error) {
        if (error.domain() == PlatformError::curlDomain) {
            throw ModelStoreError(ModelStoreError::Transport{error.code(), true});
        }
        throw;
    }
}

// Appends to the partial file; closes it on every way out.
class PartialFile {
public:
    explicit PartialFile(const fs::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {
        if (fd_ < 0) {
            throw std::system_error(errno, std::generic_category(), "Cannot open " + path.string());
        }
    }
    ~PartialFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    void append(const Bytes& chunk) {
        std::size_t written = 0;
        while (written < chunk.size()) {
            const ssize_t count = ::write(fd_, chunk.data() + written, chunk.size() - written);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                throw std::system_error(errno, std::generic_category(), "Cannot write a download");
            }
            written += static_cast<std::size_t>(count);
        }
    }
    void close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            throw std::system_error(errno, std::generic_category(), "Cannot close a download");
        }
    }

private:
    int fd_;
};

} // namespace

Task<void> ModelInstaller::downloadFiles(ModelManifest manifest, fs::path staging,
                                         std::shared_ptr<InstallProgressAccumulator> accumulator) {
    const std::size_t count = manifest.files.size();
    if (count == 0) {
        co_return;
    }
    const std::size_t limit =
        std::clamp<std::size_t>(static_cast<std::size_t>(maximumParallelFiles_), 1, count);
    auto runAll = [&](TaskGroup<void>& group) -> Task<void> {
        std::size_t next = 0;
        for (; next < limit; ++next) {
            group.add(download(manifest.files[next], manifest, staging, accumulator));
        }
        for (;;) {
            // Named before it is tested: g++ 12 miscompiles a co_await in a loop condition.
            const bool finishedOne = co_await group.next();
            if (!finishedOne) {
                break;
            }
            checkCancellation();
            if (next < count) {
                group.add(download(manifest.files[next], manifest, staging, accumulator));
                ++next;
            }
        }
    };
    co_await withTaskGroup<void>(std::move(runAll));
}

void ModelInstaller::publishProgress(const ModelManifest& manifest,
                                     InstallProgressAccumulator& accumulator) {
    emitFromTask(manifest.modelID, manifest.assetRevision,
                 InstallEvent::Kind::progressed(accumulator.snapshot(clock_->now())));
}

Task<void> ModelInstaller::announceFinishedFile(const ModelManifest& manifest,
                                                const InstallProgressAccumulator& accumulator) {
    // Queued behind any throttled publication of the same file, so the counts never go back.
    co_await resumeOn(executor_);
    emit(manifest.modelID, manifest.assetRevision,
         InstallEvent::Kind::progressed(accumulator.snapshot(clock_->now())));
}

Task<void> ModelInstaller::download(ManifestFile file, ModelManifest manifest, fs::path staging,
                                    std::shared_ptr<InstallProgressAccumulator> accumulator) {
    // A manifest path that leads out of the staging folder is a broken manifest, not a file.
    const auto destination = IntegrityVerifier::fileLocation(staging, file.path);
    if (!destination) {
        throw ModelStoreError(ModelStoreError::ManifestUnavailable{manifest.modelID});
    }
    fs::create_directories(destination->parent_path());
    if (fileAt(*destination, file.byteSize)) {
        accumulator->finishFile();
        co_await announceFinishedFile(manifest, *accumulator);
        co_return;
    }
    const auto address = url(file, manifest);
    if (!address) {
        throw ModelStoreError(ModelStoreError::ManifestUnavailable{manifest.modelID});
    }
    checkCancellation();
    const fs::path partial = destination->string() + ".part";
    for (int attempt = 0;; ++attempt) {
        std::exception_ptr failure;
        try {
            co_await fetch(*address, partial, file, manifest, accumulator);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            std::error_code probe;
            if (fs::symlink_status(*destination, probe).type() != fs::file_type::not_found) {
                fs::remove(*destination);
            }
            fs::rename(partial, *destination);
            accumulator->finishFile();
            co_await announceFinishedFile(manifest, *accumulator);
            co_return;
        }
        const auto delay = retryDelay(failure, attempt, drawJitter());
        if (!delay) {
            std::rethrow_exception(failure);
        }
        try {
            std::rethrow_exception(failure);
        } catch (const ModelStoreError& error) {
            log("install_retry", "model=" + manifest.modelID + " file=" + file.path +
                                     " attempt=" + std::to_string(attempt + 1) +
                                     " class=" + std::string(error.classification()));
        }
        co_await clock_->sleep(*delay);
        checkCancellation();
    }
}

std::optional<double> ModelInstaller::retryDelay(const std::exception_ptr& error, int attempt,
                                                 double jitter) const {
    std::optional<double> retryAfter;
    try {
        std::rethrow_exception(error);
    } catch (const ModelStoreError& failure) {
        if (!failure.isRetryable()) {
            return std::nullopt;
        }
        if (const auto* status = failure.get<ModelStoreError::HTTPStatus>()) {
            retryAfter = status->retryAfter;
        }
    } catch (...) {
        return std::nullopt;
    }
    if (attempt + 1 >= retryPolicy_.maximumAttempts) {
        return std::nullopt;
    }
    const double backoff =
        std::min(retryPolicy_.baseDelay * std::pow(2.0, attempt), retryPolicy_.maximumDelay);
    double wait = backoff * jitter;
    if (retryAfter && std::isfinite(*retryAfter)) {
        // The server may ask for a longer pause, but never one past the policy's maximum.
        wait = std::max(wait, std::clamp(*retryAfter, 0.0, retryPolicy_.maximumDelay));
    }
    return wait;
}

Task<void> ModelInstaller::fetch(URL url, fs::path partial, ManifestFile file,
                                 ModelManifest manifest,
                                 std::shared_ptr<InstallProgressAccumulator> accumulator) {
    std::int64_t offset = stagedByteCount(partial);
    if (file.byteSize < offset) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        offset = 0;
    }
    std::shared_ptr<ByteStreamResponse> response;
    std::exception_ptr failure;
    try {
        auto answer = co_await streamer_->stream(url, offset);
        response = std::make_shared<ByteStreamResponse>(std::move(answer));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        rethrowMapped(failure);
    }

    const int status = response->statusCode;
    if (status == 429 || (status >= 500 && status <= 599)) {
        throw ModelStoreError(ModelStoreError::HTTPStatus{status, response->retryAfter});
    }
    if (status != 200 && status != 206 && status != 416) {
        throw ModelStoreError(ModelStoreError::HTTPStatus{status, std::nullopt});
    }
    if (status == 200 && offset >= 1) {
        // The server ignored the range: start the file again.
        std::error_code ignored;
        fs::remove(partial, ignored);
        accumulator->remove(offset);
    }
    // A 416 answers that nothing lies past the offset; its body is an error page, never bytes
    // of the model.
    const bool keepBody = status != 416;

    PartialFile out(partial);
    try {
        while (auto chunk = co_await response->bytes.next()) {
            checkCancellation();
            if (!keepBody) {
                continue;
            }
            out.append(*chunk);
            accumulator->add(static_cast<std::int64_t>(chunk->size()));
            if (accumulator->claimPublication(clock_->now())) {
                publishProgress(manifest, *accumulator);
            }
        }
        out.close();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        rethrowMapped(failure);
    }
    if (stagedByteCount(partial) != file.byteSize) {
        throw ModelStoreError(ModelStoreError::IncompleteInstall{{file.path}});
    }
}

} // namespace vell
