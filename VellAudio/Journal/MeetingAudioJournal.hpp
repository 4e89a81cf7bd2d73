#pragma once

// The crash-safe journal of a meeting's audio, one per capture session folder. Every frame of
// both tracks is cut into windows of at most 2 seconds, each one CAF file of 16-bit mono PCM;
// while a window is open a sidecar names it, and when it closes its record is appended as one
// line to "journal-windows.jsonl". "journal.json" holds the rest of the session. After a crash
// the folder holds everything written up to the moment of death, and `read` rebuilds the
// window list from exactly these files; `materialize` assembles one track's timeline.
//
// Threads: `receive` and `record` from any thread (audio delivery threads included; they only
// take a short lock and queue work, at most 32 frames waiting); file work runs on the
// journal's own thread. `finish` once, then `trackFailureCauses`.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Meeting/MeetingRecognitionPolicy.hpp"
#include "VellCore/Meeting/MeetingRecordingClock.hpp"
#include "VellCore/MeetingCapture/MeetingAudioCoverage.hpp"
#include "VellCore/MeetingCapture/MeetingAudioFrame.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureContext.hpp"
#include "VellCore/MeetingCapture/MeetingStageFailure.hpp"
#include "VellCore/MeetingCapture/MeetingTranscriptionJob.hpp"

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vell {

class CaptureQueue;
class MeetingLiveTranscriptionSnapshot;
class MeetingTranscript;
struct MeetingCaptureArtifact;
namespace platform {
class AudioFiles;
class AudioFileWriter;
} // namespace platform
namespace journal {
class LineFile;
}

class MeetingAudioJournal {
public:
    static constexpr int maximumPendingFrames = 32;
    static constexpr double windowSeconds = 2;
    static constexpr double continuityTolerance = 0.02;

    struct Manifest {
        SessionID sessionID;
        Date startedAt;
        // Closed windows in close order, absolute file URLs. Saved as an empty list: the
        // windows live in the window journal.
        std::vector<MeetingTranscriptionJob> chunks;
        std::int64_t droppedFrames = 0;
        std::optional<MeetingMicrophoneProcessing> microphoneProcessing;
        std::optional<std::set<MeetingAudioTrackKind>> interruptedTracks;
        std::optional<MeetingCaptureContext> context;
        // Never an empty list: no pauses is absent.
        std::optional<std::vector<MeetingRecordingPause>> pauses;
    };

    // Creates the folder and its files; throws. `files` must outlive the journal.
    MeetingAudioJournal(std::filesystem::path directory, SessionID sessionID, Date startedAt,
                        std::optional<MeetingCaptureContext> context, platform::AudioFiles& files);
    ~MeetingAudioJournal();
    MeetingAudioJournal(const MeetingAudioJournal&) = delete;
    MeetingAudioJournal& operator=(const MeetingAudioJournal&) = delete;

    void receive(const MeetingAudioFrame& frame);
    void record(std::vector<MeetingRecordingPause> pauses);
    Task<Manifest> finish();
    // Waits for work queued before it, then gives each track's first reportable cause.
    std::map<MeetingAudioTrackKind, DiagnosticCause> trackFailureCauses();

    // Rebuilds the manifest from the folder (see the file comment); reads only.
    static Manifest read(const std::filesystem::path& directory, platform::AudioFiles& files);
    // Assembles one track into "<track>-timeline.caf"; nullopt when there is no audio.
    static std::optional<CapturedAudioArtifact>
    materialize(const Manifest& manifest, MeetingAudioTrackKind track,
                const std::filesystem::path& directory, const std::function<void()>& onMissingAudio,
                platform::AudioFiles& files);

    // Cuts the audio of the manifest's chunks that `excluding` does not cover into repair pieces
    // (an audio file and its ".job.json" record each) in `directory`; pieces already there are
    // reused. Every failure is reported per chunk or piece through `onFailure`; the call itself
    // returns the jobs it built or found.
    static std::vector<MeetingTranscriptionJob>
    repairJobs(const Manifest& manifest, const std::vector<MeetingAudioCoverage>& excluding,
               const std::filesystem::path& directory,
               const std::optional<MeetingRecognitionPolicy>& recognitionPolicy,
               const std::function<void(const MeetingStageFailure&)>& onFailure,
               platform::AudioFiles& files);

    // Rebuilds a meeting's live transcription state from its files: the live chunk folder
    // `jobsDirectory/<session id>`, the capture's track folders and their "transcription-repair"
    // subfolders. Unreadable inputs are skipped; audio nothing covers gets repair jobs in the live
    // chunk folder. Job records, markers and rewritten jobs are used only when they lie directly
    // inside the folder their record was read from. Throws only what `repairJobs` throws.
    static MeetingLiveTranscriptionSnapshot
    recoverySnapshot(const MeetingCaptureArtifact& capture,
                     const std::optional<MeetingLiveTranscriptionSnapshot>& base,
                     const std::optional<MeetingTranscript>& document,
                     const std::string& asrModelID, const std::filesystem::path& jobsDirectory,
                     platform::AudioFiles& files);

    static std::string encodeManifest(const Manifest& manifest);
    // Throws DecodingError; dates only as numbers; "chunks" keep their stored references.
    static Manifest decodeManifest(std::string_view text);

private:
    struct OpenChunk;

    void append(const MeetingAudioFrame& frame);
    void appendSamples(const MeetingAudioFrame& frame);
    void openChunk(MeetingAudioTrackKind track, double sampleRate, Date startedAt);
    void closeChunk(MeetingAudioTrackKind track);
    void saveManifest();
    void recordFailure(const std::exception_ptr& error, MeetingAudioTrackKind track);

    std::filesystem::path directory_;
    platform::AudioFiles& files_;
    std::unique_ptr<journal::LineFile> windowJournal_;
    std::unique_ptr<CaptureQueue> queue_;
    // Guarded by lock_.
    std::mutex lock_;
    int pendingFrames_ = 0;
    bool closed_ = false;
    std::int64_t dropped_ = 0;
    // The journal's thread only.
    Manifest manifest_;
    std::map<MeetingAudioTrackKind, std::unique_ptr<OpenChunk>> open_;
    std::exception_ptr failure_;
    std::map<MeetingAudioTrackKind, DiagnosticCause> firstFailureCauses_;
};

} // namespace vell
