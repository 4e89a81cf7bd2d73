#include "VellAudio/Speech/SpeechAudioCompactor.hpp"
#include "VellAudio/AudioFailures.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace vell {
namespace {

namespace fs = std::filesystem;
using Reason = DiagnosticCause::Reason;

} // namespace

SpeechAudioCompactor::SpeechAudioCompactor(platform::AudioFiles& files) : files_(files) {}

Task<AudioCompactionResult> SpeechAudioCompactor::compact(URL sourceURL, URL destinationURL) {
    co_await resumeOn(executor_);
    const fs::path source = fs::path(sourceURL.path()).lexically_normal();
    const fs::path destination = fs::path(destinationURL.path()).lexically_normal();
    if (source == destination) {
        throw audioStorageFailure("Audio compaction requires a new destination file.",
                                  Reason::storagePathRejected);
    }
    std::error_code ignored;
    fs::remove(destination, ignored);
    try {
        AudioCompactionResult result = copy(source, destination);
        result.fileURL = destinationURL;
        co_return result;
    } catch (...) {
        fs::remove(destination, ignored);
        throw;
    }
}

AudioCompactionResult SpeechAudioCompactor::copy(const fs::path& source,
                                                 const fs::path& destination) {
    auto reader = files_.openReader(source);
    const double rate = reader->sampleRate();
    const std::uint32_t channels = reader->channelCount();
    if (!(rate > 0) || channels < 1) {
        throw audioStorageFailure("The recording has no readable audio format.",
                                  Reason::audioFormatInvalid);
    }
    const std::int64_t sourceFrames = reader->frameCount();
    {
        auto writer = files_.createWriter(
            destination, {platform::AudioContainer::m4a, rate, channels,
                          platform::AudioSampleType::float32, channels == 1 ? 64000 : 128000});
        std::vector<float> buffer(blockFrames * channels);
        std::int64_t position = 0;
        while (position < sourceFrames) {
            checkCancellation();
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(
                static_cast<std::int64_t>(blockFrames), sourceFrames - position));
            const std::size_t got = reader->read(std::span<float>(buffer.data(), want * channels));
            if (got == 0) {
                break;
            }
            writer->write(std::span<const float>(buffer.data(), got * channels));
            position += static_cast<std::int64_t>(got);
        }
        writer->close();
    }
    auto written = files_.openReader(destination);
    const double writtenDuration =
        static_cast<double>(written->frameCount()) / written->sampleRate();
    const double sourceDuration = static_cast<double>(sourceFrames) / rate;
    const double tolerance = std::max(1024.0 / rate, 0.25);
    if (!std::isfinite(writtenDuration) ||
        std::fabs(writtenDuration - sourceDuration) > tolerance) {
        throw audioStorageFailure("The compact recording did not preserve the expected duration.",
                                  Reason::sourceDiscontinuity);
    }
    const auto size = fs::file_size(destination);
    if (size < 1) {
        throw audioStorageFailure("The compact recording is empty.", Reason::audioTrackMissing);
    }
    return AudioCompactionResult{URL(), writtenDuration, static_cast<std::int64_t>(size)};
}

} // namespace vell
