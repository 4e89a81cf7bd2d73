#pragma once

// A rescue checkpoint beside a dictation's main recording: every live frame is also appended,
// on the writer's own thread, to a 16-bit mono CAF file, which can be closed and handed to
// recognition at key release while the main file is still being finalised. Submitting never
// blocks the capture thread: when more than 8 frames wait, the checkpoint is given up instead.

#include "VellAudio/Capture/CapturedPCMFrame.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Records/CapturedAudioArtifact.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace vell {

class CaptureQueue;
namespace platform {
class AudioFiles;
class AudioFileWriter;
} // namespace platform

class DictationCheckpointWriter {
public:
    static constexpr int maximumPendingSubmissions = 8;

    // Creates `directory` (with its parents; failures thrown as they come). Nothing is written
    // before the first frame. `files` must outlive the writer.
    DictationCheckpointWriter(const std::filesystem::path& directory, SessionID sessionID,
                              Date startedAt, platform::AudioFiles& files);
    // Waits for queued work; leaves the file where it is (a crash leaves it too).
    ~DictationCheckpointWriter();

    // The capture thread: never blocks for file work.
    void submit(const CapturedPCMFrame& frame);
    // Closes the checkpoint and hands it over; from the call on no frame is accepted.
    Task<CapturedAudioArtifact> checkpoint();
    // Ends a checkpoint nobody took (deletes its file); a handed-off one is left alone. Waits
    // for the writer's thread, so never call it from there.
    void discardUnclaimed();

    const std::filesystem::path& fileURL() const { return fileURL_; }
    // Frames queued and not yet written (for pacing in tests).
    int pendingSubmissions();

    // The 16-bit value of one float sample: NaN → 0, ≥ 1 → 32767, else max(x, −1) × 32767
    // truncated toward zero.
    static std::int16_t pcm16(float sample);

private:
    enum class State { accepting, handedOff, discarded };

    void write(const CapturedPCMFrame& frame);
    void discard();

    std::unique_ptr<CaptureQueue> queue_;
    std::mutex submissionLock_;
    std::filesystem::path fileURL_;
    SessionID sessionID_;
    Date startedAt_;
    platform::AudioFiles& files_;
    // The writer's thread only.
    State state_ = State::accepting;
    std::unique_ptr<platform::AudioFileWriter> file_;
    std::optional<double> sampleRate_;
    std::int64_t sampleCount_ = 0;
    // Guarded by submissionLock_.
    bool acceptsSubmissions_ = true;
    int pendingSubmissions_ = 0;
};

} // namespace vell
