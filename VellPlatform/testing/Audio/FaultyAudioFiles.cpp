#include "VellPlatform/testing/Audio/FaultyAudioFiles.hpp"

#include "VellCore/Diagnostics/PlatformError.hpp"

#include <cerrno>

namespace vell::platform::testing {
namespace {

[[noreturn]] void failIO(const char* what) {
    throw PlatformError(std::string(PlatformError::errnoDomain), EIO, what);
}

class FaultyWriter final : public AudioFileWriter {
public:
    FaultyWriter(FaultyAudioFiles& owner, std::unique_ptr<AudioFileWriter> real)
        : owner_(owner), real_(std::move(real)) {}

    const AudioFileFormat& format() const override { return real_->format(); }
    void write(std::span<const float> samples) override {
        check();
        real_->write(samples);
    }
    void write(std::span<const std::int16_t> samples) override {
        check();
        real_->write(samples);
    }
    std::int64_t framesWritten() const override { return real_->framesWritten(); }
    void close() override {
        if (owner_.failClose) {
            real_->close();
            failIO("Input/output error (injected close failure)");
        }
        real_->close();
    }

private:
    void check() {
        owner_.waitWhileHeld();
        const long number = ++owner_.writes;
        if (number == owner_.failWriteNumber) {
            failIO("Input/output error (injected write failure)");
        }
    }

    FaultyAudioFiles& owner_;
    std::unique_ptr<AudioFileWriter> real_;
};

} // namespace

FaultyAudioFiles::FaultyAudioFiles() : real_(makeSndfileAudioFiles()) {}

void FaultyAudioFiles::holdWrites() {
    std::lock_guard guard(holdMutex_);
    held_ = true;
}

void FaultyAudioFiles::releaseWrites() {
    {
        std::lock_guard guard(holdMutex_);
        held_ = false;
    }
    holdChanged_.notify_all();
}

void FaultyAudioFiles::waitWhileHeld() {
    std::unique_lock lock(holdMutex_);
    holdChanged_.wait(lock, [this] { return !held_; });
}

std::unique_ptr<AudioFileWriter> FaultyAudioFiles::createWriter(const std::filesystem::path& path,
                                                                const AudioFileFormat& format) {
    if (failCreate) {
        failIO("Input/output error (injected create failure)");
    }
    return std::make_unique<FaultyWriter>(*this, real_->createWriter(path, format));
}

std::unique_ptr<AudioFileReader> FaultyAudioFiles::openReader(const std::filesystem::path& path) {
    return real_->openReader(path);
}

} // namespace vell::platform::testing
