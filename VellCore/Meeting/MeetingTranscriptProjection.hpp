#pragma once

// What the last turn projection of one document built, so that the next projection of the
// same, slightly grown document redoes only what may have changed: the live segments after the
// unchanged prefix (cut earlier when the speaker evidence changed), the paragraphs from the one
// before the first changed span, and the splits whose other-track onsets changed. The turns are
// the same with or without it as long as the document's pauses did not change between calls
// (pauses are not compared). Another session, another start or another speaker status makes
// the next call reuse nothing.
//
// A view keeps one beside the document it shows. `turns` may be called from any thread;
// concurrent callers wait for each other, because the cached state is guarded by one mutex for
// the whole projection.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Meeting/MeetingAudioTrackKind.hpp"
#include "VellCore/Meeting/MeetingLiveTranscriptSegment.hpp"
#include "VellCore/Meeting/MeetingSpeakerIndex.hpp"
#include "VellCore/Meeting/MeetingSpeakerStatus.hpp"
#include "VellCore/Meeting/MeetingTranscriptParagraph.hpp"
#include "VellCore/Meeting/MeetingTranscriptSpan.hpp"
#include "VellCore/Meeting/MeetingTranscriptTurn.hpp"
#include "VellCore/Meeting/SpeakerTurn.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vell {

class MeetingTranscript;

// A kept word of the projection as the window and repeat tests of later segments see it.
struct MeetingRecentWord {
    std::string text{};
    double startTime = 0;
    double endTime = 0;
};

class MeetingTranscriptProjection {
public:
    // Per track (indexed by the track's case): every kept word, in the order kept.
    using WordLog = std::array<std::vector<MeetingRecentWord>, 2>;

    // The words, spans and per-source bookkeeping of the live segments of one call.
    struct Sources {
        WordLog wordLog{};
        // Every span built, in the order built, never cut by a time limit.
        std::vector<MeetingTranscriptSpan> spans{};
        // Per source: the number of spans after it was processed.
        std::vector<std::size_t> ends{};
        // Per source: the latest meeting time it reaches.
        std::vector<double> sourceEnds{};
        // Per source: how many words of each track had been kept after it was processed (the
        // recent words then are the last ones of those).
        std::vector<std::array<std::size_t, 2>> wordCounts{};
    };

    // The paragraph and split stages of one track at the last call.
    struct Track {
        // The track's visible spans, in transcript order.
        std::vector<MeetingTranscriptSpan> spans{};
        std::vector<MeetingTranscriptParagraph> paragraphs{};
        // Per paragraph: the other tracks' onsets that fell inside it.
        std::vector<std::vector<double>> onsets{};
        // Per paragraph: its pieces, or nothing when it was not split.
        std::vector<std::optional<std::vector<MeetingTranscriptTurn>>> pieces{};
    };

    MeetingTranscriptProjection() = default;
    MeetingTranscriptProjection(const MeetingTranscriptProjection&) = delete;
    MeetingTranscriptProjection& operator=(const MeetingTranscriptProjection&) = delete;

    // The document's turns with text cut at `through` (meeting time; no limit when absent),
    // the same as the document's own projection gives.
    std::vector<MeetingTranscriptTurn> turns(const MeetingTranscript& document,
                                             std::optional<double> through);

    // How many live segments the last call processed anew.
    std::size_t rebuiltSourceCount() const;

private:
    friend class MeetingTranscript;

    // The meeting time before which the change from the cached evidence to `to` cannot change
    // any word's speaker: plus infinity when nothing changed, minus infinity when nothing can
    // be kept.
    double earliestSpeakerChange(const std::vector<SpeakerTurn>& to) const;
    // Back to the empty state of a new projection.
    void reset();
    // The cached state after the first `count` sources, taken out of the cache (which is
    // stored again at the end of the call).
    Sources takePrefix(std::size_t count);
    // How many leading live segments of `ordered` (the document's, in source order) the cache
    // holds unchanged and unaffected by a change of the speaker evidence.
    std::size_t reusablePrefix(const MeetingTranscript& document,
                               const std::vector<MeetingLiveTranscriptSegment>& ordered) const;

    mutable std::mutex lock_;
    std::optional<SessionID> sessionID_{};
    std::optional<Date> startedAt_{};
    std::vector<SpeakerTurn> evidence_{};
    std::optional<MeetingSpeakerIndex> speakerIndex_{};
    std::optional<MeetingSpeakerIndex> wordSpeakerIndex_{};
    std::optional<MeetingSpeakerStatus> status_{};
    // The live segments of the last call, in source order.
    std::vector<MeetingLiveTranscriptSegment> sources_{};
    // What was built from them.
    Sources built_{};
    std::unordered_set<ArtifactID> revisionedSources_{};
    std::map<MeetingAudioTrackKind, Track> tracks_{};
    std::size_t rebuiltSourceCount_ = 0;
};

} // namespace vell
