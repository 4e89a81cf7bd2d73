#pragma once

// The meeting transcript document: everything known about the transcript of one meeting, from
// the first live-recognised words to the finished, speaker-attributed result. It holds the
// live segments of both tracks (`sources`), the diarization evidence, the names the user gave
// to speakers and the order in which they are listed, the two statuses, the recording's pauses
// and a change counter (`revision`) that every effective change raises by one.
//
// Times in speaker evidence, turns and pause markers are seconds after `startedAt()`; live
// segments carry their own absolute start dates. Speaker keys are "source:microphone",
// "source:system" and "system:" followed by a diarization label.
//
// A plain value without internal synchronisation: each holder changes its own copy, and two
// threads never mutate one copy at once. The mutating operations never fail; one that finds
// nothing to change (another session, stale or repeated input) leaves the document exactly as
// it was.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Meeting/MeetingAudioTrackKind.hpp"
#include "VellCore/Meeting/MeetingLiveTranscriptSegment.hpp"
#include "VellCore/Meeting/MeetingRecordingClock.hpp"
#include "VellCore/Meeting/MeetingSpeakerStatus.hpp"
#include "VellCore/Meeting/MeetingTimingStatus.hpp"
#include "VellCore/Meeting/MeetingTranscriptItem.hpp"
#include "VellCore/Meeting/MeetingTranscriptTurn.hpp"
#include "VellCore/Meeting/MeetingTranscriptionConfiguration.hpp"
#include "VellCore/Meeting/MeetingTranscriptionStatus.hpp"
#include "VellCore/Meeting/SpeakerTurn.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class MeetingSpeakerIndex;
class MeetingTranscriptProjection;
struct MeetingTranscriptionJob;

class MeetingTranscript {
public:
    // What a transcript is built from, in the constructor's order.
    struct Contents {
        SessionID sessionID{};
        // The meeting's time origin.
        Date startedAt{};
        std::optional<MeetingTranscriptionConfiguration> configuration{};
        // Handed to accept() one by one: other sessions' segments are dropped, unusable
        // alignments become failed ones, and segments of one utterance are merged.
        std::vector<MeetingLiveTranscriptSegment> sources{};
        std::vector<SpeakerTurn> speakerEvidence{};
        std::map<std::string, std::string> speakerNames{};
        // Followed by the evidence speakers it does not list yet.
        std::vector<std::string> speakerOrder{};
        MeetingSpeakerStatus speakerStatus = MeetingSpeakerStatus::off;
        MeetingTranscriptionStatus transcriptionStatus = MeetingTranscriptionStatus::live;
        std::optional<std::string> diarizationModelID{};
        // Kept as given, whatever merging the sources did.
        std::int64_t revision = 0;
        std::optional<std::int64_t> speakerEvidenceRevision{};
        // An empty list is held as absent.
        std::optional<std::vector<MeetingRecordingPause>> pauses{};
    };

    // The longest time the live view may hold text back behind the newest content (seconds).
    static constexpr double maximumLiveHold = 10;

    MeetingTranscript() = default;
    explicit MeetingTranscript(Contents contents);

    // Fields any holder may change. Declaration order (with the read-only ones below) is the
    // order of coding, equality and hashing.
    std::optional<MeetingTranscriptionConfiguration> configuration{};

    const SessionID& sessionID() const { return sessionID_; }
    const Date& startedAt() const { return startedAt_; }

    // The accepted live segments, in the order each was first accepted.
    std::vector<MeetingLiveTranscriptSegment> sources{};
    // Diarization turns, seconds after startedAt().
    std::vector<SpeakerTurn> speakerEvidence{};
    // User-given display names by speaker key.
    std::map<std::string, std::string> speakerNames{};
    // The order in which speaker keys are listed (and numbered).
    std::vector<std::string> speakerOrder{};
    MeetingTranscriptionStatus transcriptionStatus = MeetingTranscriptionStatus::live;
    MeetingSpeakerStatus speakerStatus = MeetingSpeakerStatus::off;
    std::optional<std::string> diarizationModelID{};
    std::int64_t revision = 0;

    const std::optional<std::int64_t>& speakerEvidenceRevision() const {
        return speakerEvidenceRevision_;
    }
    const std::optional<std::vector<MeetingRecordingPause>>& pauses() const { return pauses_; }

    // ---- Changes ----------------------------------------------------------------------------

    // Merges one live segment of this session: appended, or in place of the stored segment of
    // the same utterance (or id) when it is newer; revision + 1 when it merged.
    void accept(const MeetingLiveTranscriptSegment& segment);
    // Removes the drafts of this session that a settled (committed) job supersedes: same
    // track, same utterance, numbered at most the job's; revision + 1 when any went.
    void discardDrafts(const MeetingTranscriptionJob& settledBy);
    // Replaces the speaker evidence (times from startedAt()) unless `evidenceRevision` is not
    // newer than the one held; without one, the next number is used.
    void applySpeakerEvidence(std::vector<SpeakerTurn> evidence, MeetingSpeakerStatus status,
                              std::optional<std::int64_t> evidenceRevision);
    // Takes over the names and order of an earlier document of the same session.
    void preserveSpeakerNames(const MeetingTranscript& from);
    // Moves the time origin, keeping every evidence turn's absolute time.
    void rebase(Date to);
    // Stores the recording's pauses (an empty list clears them).
    void recordPauses(const std::vector<MeetingRecordingPause>& pauses);
    // Sets (or, with a blank name, removes) the display name of a speaker key.
    void renameSpeaker(const std::string& speakerID, std::string_view name);

    // ---- Derived values ---------------------------------------------------------------------

    // speakerOrder followed by the evidence speakers it does not hold yet, in order of their
    // first turn.
    std::vector<std::string> orderedSpeakerIDs() const;
    bool isFinished() const;
    MeetingTimingStatus timingStatus() const;

    // ---- Projection and reading text --------------------------------------------------------

    // The turns of the whole document, in transcript order.
    std::vector<MeetingTranscriptTurn> turns() const;
    // The turns with text cut at `through` (meeting time; no limit when absent).
    std::vector<MeetingTranscriptTurn> projectedTurns(std::optional<double> through) const;
    // The meeting time up to which the live view may show text; nothing for no limit.
    std::optional<double> visibleThrough(std::optional<Date> settled,
                                         std::optional<Date> speakerSettled) const;
    // Two lists in transcript order merged into one; on equal keys `first`'s turn comes first.
    static std::vector<MeetingTranscriptTurn>
    merged(const std::vector<MeetingTranscriptTurn>& first,
           const std::vector<MeetingTranscriptTurn>& second);

    // One marker per stored pause, sorted by time (stable).
    std::vector<MeetingTranscriptPauseMarker> pauseMarkers() const;
    // The turns, in the given order, interleaved with the pause markers up to `through`.
    std::vector<MeetingTranscriptItem> readingItems(const std::vector<MeetingTranscriptTurn>& turns,
                                                    std::optional<double> through) const;
    // The name shown for a speaker key.
    std::string displayName(const std::string& speakerID) const;
    // Clock-style time stamp of a meeting time: "mm:ss", or "h:mm:ss" from one hour.
    static std::string timestamp(double seconds);
    // The whole transcript as text: one line per reading item, separated by an empty line.
    std::string plainText() const;

    friend bool operator==(const MeetingTranscript& a, const MeetingTranscript& b);
    friend void decode(const JSONDecoder& decoder, MeetingTranscript& value);

private:
    friend class MeetingTranscriptProjection;

    // projectedTurns(through), reading and updating `projection` (when given) so that only what
    // changed since its last call is built again. The caller holds the projection's lock.
    std::vector<MeetingTranscriptTurn> projectedTurns(MeetingTranscriptProjection* projection,
                                                      std::optional<double> through) const;
    std::string attribution(MeetingAudioTrackKind track, double start, double end,
                            const MeetingSpeakerIndex& index, double timingTolerance) const;

    SessionID sessionID_{};
    Date startedAt_{};
    std::optional<std::int64_t> speakerEvidenceRevision_{};
    std::optional<std::vector<MeetingRecordingPause>> pauses_{};
};

void encode(JSONEncoder& encoder, const MeetingTranscript& value);
void decode(const JSONDecoder& decoder, MeetingTranscript& value);

} // namespace vell

template <> struct std::hash<vell::MeetingTranscript> {
    std::size_t operator()(const vell::MeetingTranscript& value) const;
};
