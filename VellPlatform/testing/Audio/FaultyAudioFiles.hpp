#pragma once

#include "VellPlatform/Audio/AudioFiles.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace vell::platform::testing {

// Real files (libsndfile) that fail on demand: creating a writer, the Nth write across all
// writers (1-based), or closing. The failure is a PlatformError of errno EIO. Writes can also be
// held (a slow disk): they wait until released. Counters may be read and set from any thread.
class FaultyAudioFiles final : public AudioFiles {
public:
    FaultyAudioFiles();

    std::atomic<bool> failCreate{false};
    std::atomic<long> failWriteNumber{0}; // 0: never
    std::atomic<bool> failClose{false};
    std::atomic<long> writes{0};

    void holdWrites();
    void releaseWrites();
    // Blocks the calling write while writes are held.
    void waitWhileHeld();

    std::unique_ptr<AudioFileWriter> createWriter(const std::filesystem::path& path,
                                                  const AudioFileFormat& format) override;
    std::unique_ptr<AudioFileReader> openReader(const std::filesystem::path& path) override;

private:
    std::unique_ptr<AudioFiles> real_;
    std::mutex holdMutex_;
    std::condition_variable holdChanged_;
    bool held_ = false;
};

} // namespace vell::platform::testing
