#pragma once

// Re-encodes a kept recording as a compressed AAC copy (.m4a) at a destination the caller chose,
// checks that the copy holds the whole recording and reports its duration and size. The source
// is never touched; on any failure nothing is left at the destination. An actor: compactions
// run one at a time on its executor, checking the calling task for cancellation between blocks.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Protocols/SpeechAudioCompacting.hpp"

#include <filesystem>

namespace vell {

namespace platform {
class AudioFiles;
}

class SpeechAudioCompactor final : public SpeechAudioCompacting {
public:
    static constexpr std::size_t blockFrames = 16384;

    // `files` must read the sources and write AAC (the system's audio files); it must outlive
    // the compactor.
    explicit SpeechAudioCompactor(platform::AudioFiles& files);

    Executor& executor() override { return executor_; }
    Task<AudioCompactionResult> compact(URL sourceURL, URL destinationURL) override;

private:
    AudioCompactionResult copy(const std::filesystem::path& source,
                               const std::filesystem::path& destination);

    platform::AudioFiles& files_;
    SerialExecutor executor_;
};

} // namespace vell
