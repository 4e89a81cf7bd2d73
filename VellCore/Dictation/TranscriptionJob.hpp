#pragma once

// A recording whose recognition waits to run later, frozen with everything the later run needs
// (audio, model and asset revision, language, dictionary and vocabulary settings, destination),
// its status, and the notices the job store publishes for every change. The store keeps each
// job as one JSON file; these records fix that form. Plain values, any thread.

#include "VellCore/Dictation/DictionarySnapshot.hpp"
#include "VellCore/Dictation/DictionaryStrength.hpp"
#include "VellCore/Dictation/VocabularyPolicy.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureArtifact.hpp"
#include "VellCore/Models/ModelStoreError.hpp"
#include "VellCore/Records/CapturedAudioArtifact.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vell {

class TranscriptionJobStatus {
public:
    enum class Case { pending, running, completed, failed };

    // `pending`, the state of a new job.
    TranscriptionJobStatus() : TranscriptionJobStatus(Case::pending, {}) {}

    static TranscriptionJobStatus pending() { return {Case::pending, {}}; }
    static TranscriptionJobStatus running() { return {Case::running, {}}; }
    static TranscriptionJobStatus completed() { return {Case::completed, {}}; }
    // Given up, with a readable message (which may be empty).
    static TranscriptionJobStatus failed(std::string message) {
        return {Case::failed, std::move(message)};
    }

    Case statusCase() const { return case_; }
    // The failure message; empty for the other cases.
    const std::string& message() const { return message_; }
    // `completed` and `failed`.
    bool isTerminal() const { return case_ == Case::completed || case_ == Case::failed; }

    friend bool operator==(const TranscriptionJobStatus&, const TranscriptionJobStatus&) = default;

private:
    TranscriptionJobStatus(Case statusCase, std::string message)
        : case_(statusCase), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

class TranscriptionOutputDestination {
public:
    enum class Case { dictationHistory, voiceNote, meetingNote };

    TranscriptionOutputDestination() : TranscriptionOutputDestination(Case::dictationHistory, {}) {}

    static TranscriptionOutputDestination dictationHistory() {
        return {Case::dictationHistory, {}};
    }
    // Into the voice note (or meeting note) with this identifier.
    static TranscriptionOutputDestination voiceNote(ArtifactID note) {
        return {Case::voiceNote, note};
    }
    static TranscriptionOutputDestination meetingNote(ArtifactID note) {
        return {Case::meetingNote, note};
    }

    Case destinationCase() const { return case_; }
    // The note's identifier; absent for `dictationHistory`.
    const std::optional<ArtifactID>& note() const { return note_; }

    friend bool operator==(const TranscriptionOutputDestination&,
                           const TranscriptionOutputDestination&) = default;

private:
    TranscriptionOutputDestination(Case destinationCase, std::optional<ArtifactID> note)
        : case_(destinationCase), note_(std::move(note)) {}

    Case case_;
    std::optional<ArtifactID> note_;
};

struct TranscriptionJob {
    // Identity; a dictation-history entry made from the job takes it.
    UUID id;
    CapturedAudioArtifact audio;
    // The whole capture, for meeting-note jobs.
    std::optional<MeetingCaptureArtifact> meetingCapture;
    // Meeting-note jobs: keep the audio files after success; absent counts as true.
    std::optional<bool> retainAudioAfterSuccess;
    // The time the job stands for (a recovered meeting's start time).
    Date createdAt;
    std::string modelID;
    // The model's installed asset revision when the job was made.
    std::string assetRevision;
    std::string language;
    DictionarySnapshot dictionary;
    VocabularyPolicy vocabularyPolicy = VocabularyPolicy::automatic;
    // Present in every job made here; may be absent in stored files.
    std::optional<DictionaryStrength> dictionaryStrength;
    TranscriptionOutputDestination destination = TranscriptionOutputDestination::dictationHistory();
    TranscriptionJobStatus status = TranscriptionJobStatus::pending();
    // Runs started and not handed back.
    std::int64_t attemptCount = 0;
    // The failure of the most recent failed run.
    std::optional<ModelStoreError> lastError;
    // Whether the finished text may be inserted into the focused application.
    bool mayAutoInsert = false;

    TranscriptionJob() = default;
    TranscriptionJob(UUID id, CapturedAudioArtifact audio, Date createdAt, std::string modelID,
                     std::string assetRevision, std::string language, DictionarySnapshot dictionary,
                     VocabularyPolicy vocabularyPolicy, DictionaryStrength dictionaryStrength,
                     TranscriptionOutputDestination destination, TranscriptionJobStatus status,
                     std::int64_t attemptCount, std::optional<ModelStoreError> lastError,
                     bool mayAutoInsert,
                     std::optional<MeetingCaptureArtifact> meetingCapture = std::nullopt,
                     std::optional<bool> retainAudioAfterSuccess = std::nullopt);

    const std::string& dictionaryRevision() const { return dictionary.revision; }
    // The stored strength, or the balanced strength (50) when a stored file had none. Every
    // user of a job's strength reads it through this.
    DictionaryStrength resolvedDictionaryStrength() const {
        return dictionaryStrength.value_or(DictionaryStrength::balanced());
    }

    // All sixteen fields, payloads included.
    friend bool operator==(const TranscriptionJob& a, const TranscriptionJob& b);
};

// A change to one job, as the job store announces it. Never stored.
struct JobEvent {
    class Kind {
    public:
        enum class Case { enqueued, started, paused, completed, failed, recovered };

        // Stored for the first time, as deferred work or as a plain enqueue.
        static Kind enqueued(bool deferred) { return {Case::enqueued, deferred, 0, {}}; }
        static Kind started() { return {Case::started, false, 0, {}}; }
        static Kind paused() { return {Case::paused, false, 0, {}}; }
        // Committed (or discarded, with 0) and removed.
        static Kind completed(std::int64_t characterCount) {
            return {Case::completed, false, characterCount, {}};
        }
        static Kind failed(std::string message) {
            return {Case::failed, false, 0, std::move(message)};
        }
        static Kind recovered() { return {Case::recovered, false, 0, {}}; }

        Case kindCase() const { return case_; }
        bool deferred() const { return deferred_; }
        std::int64_t characterCount() const { return characterCount_; }
        const std::string& message() const { return message_; }

        friend bool operator==(const Kind&, const Kind&) = default;

    private:
        Kind(Case kindCase, bool deferred, std::int64_t characterCount, std::string message)
            : case_(kindCase), deferred_(deferred), characterCount_(characterCount),
              message_(std::move(message)) {}

        Case case_;
        bool deferred_;
        std::int64_t characterCount_;
        std::string message_;
    };

    UUID jobID;
    // The job's model at the time of the change.
    std::string modelID;
    Kind kind = Kind::started();

    friend bool operator==(const JobEvent&, const JobEvent&) = default;
};

// One-key objects: {"pending":{}}, {"failed":{"_0":"message"}}.
void encode(JSONEncoder& encoder, const TranscriptionJobStatus& status);
void decode(const JSONDecoder& decoder, TranscriptionJobStatus& status);
// {"dictationHistory":{}}, {"voiceNote":{"_0":{"rawValue":"UUID"}}}.
void encode(JSONEncoder& encoder, const TranscriptionOutputDestination& destination);
void decode(const JSONDecoder& decoder, TranscriptionOutputDestination& destination);
// Keys are the field names; the four optionals only when present. "createdAt" must be a
// number of seconds (text dates are refused); "id" is UUID text in either letter case.
void encode(JSONEncoder& encoder, const TranscriptionJob& job);
void decode(const JSONDecoder& decoder, TranscriptionJob& job);

} // namespace vell
