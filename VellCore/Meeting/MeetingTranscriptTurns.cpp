// The turn projection of a meeting transcript: live segments become timed words (without the
// words of neighbouring windows and repeats), words become speaker spans, spans become
// paragraphs per track, paragraphs are cut where another track's speaker starts, and the
// tracks are merged into one list in transcript order.

#include "VellCore/Meeting/MeetingSpeakerIndex.hpp"
#include "VellCore/Meeting/MeetingTranscript.hpp"
#include "VellCore/Meeting/MeetingTranscriptParagraph.hpp"
#include "VellCore/Meeting/MeetingTranscriptProjection.hpp"
#include "VellCore/Meeting/MeetingTranscriptSpan.hpp"
#include "VellCore/Meeting/MeetingTranscriptWord.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_set>

namespace vell {
namespace {

constexpr double windowLeftSlack = 0.16;
constexpr double wordTimingTolerance = 0.15;
constexpr double evidenceJoiningGap = 0.6;
constexpr double maximumSpanGap = 1.25;
constexpr double maximumParagraphGap = 1.25;
constexpr double maximumParagraphDuration = 30;
constexpr std::size_t maximumParagraphCharacters = 500;
constexpr std::size_t recentWordLimit = 32;

const std::string microphoneKey = "source:microphone";
const std::string systemKey = "source:system";
const std::string diarizedPrefix = "system:";

bool sourceOrderLess(const MeetingLiveTranscriptSegment& a, const MeetingLiveTranscriptSegment& b) {
    if (a.startedAt != b.startedAt) {
        return a.startedAt < b.startedAt;
    }
    const auto trackA = rawValue(a.track);
    const auto trackB = rawValue(b.track);
    if (trackA != trackB) {
        return trackA < trackB;
    }
    return a.id.description() < b.id.description();
}

std::string identityOf(const MeetingLiveTranscriptSegment& segment) {
    return segment.recognition ? segment.recognition->utteranceID.description()
                               : segment.id.description();
}

// a < p <= b for some pause position p.
bool pauseBetween(const std::vector<double>& pausePositions, double a, double b) {
    return std::any_of(pausePositions.begin(), pausePositions.end(),
                       [&](double p) { return a < p && p <= b; });
}

double overlap(double startA, double endA, double startB, double endB) {
    return std::min(endA, endB) - std::max(startA, startB);
}

using WordLog = MeetingTranscriptProjection::WordLog;
using Sources = MeetingTranscriptProjection::Sources;
using TrackState = MeetingTranscriptProjection::Track;

std::size_t trackSlot(MeetingAudioTrackKind track) {
    return static_cast<std::size_t>(track);
}

// The last (at most 32) kept words of one track.
struct RecentWords {
    std::vector<MeetingRecentWord>::const_iterator first, last;
    auto begin() const { return first; }
    auto end() const { return last; }
};

RecentWords recentWords(const std::vector<MeetingRecentWord>& log) {
    const std::size_t from = log.size() > recentWordLimit ? log.size() - recentWordLimit : 0;
    return {log.begin() + static_cast<std::ptrdiff_t>(from), log.end()};
}

struct OpenSpan {
    std::string speakerID;
    std::vector<TranscriptToken> tokens;
    std::int64_t firstIndex = 0;
    double end = 0;
    std::vector<MeetingTranscriptSpan::Word> words;
};

double largestEnd(const std::vector<TranscriptToken>& tokens, double fallback) {
    if (tokens.empty()) {
        return fallback;
    }
    double end = tokens.front().endTime;
    for (const auto& token : tokens) {
        end = std::max(end, token.endTime);
    }
    return end;
}

// Whether a word of a windowed segment belongs to this window (and is not a repeat).
bool keepsWord(const MeetingTranscriptWord& word, const MeetingLiveTranscriptSegment& segment,
               double since, const RecentWords& recent) {
    const auto& recognition = segment.recognition;
    if (recognition && recognition->textIsContentOnly == true) {
        return true;
    }
    const double s = word.startTime;
    const double e = word.endTime;
    if (recognition) {
        const double mid = (s + e) / 2 - since;
        const double cs = recognition->content.start;
        const double ce = recognition->content.end;
        bool inWindow = cs <= mid && mid < ce;
        if (!inWindow && mid < cs) {
            const bool overlapsRecent =
                std::any_of(recent.begin(), recent.end(), [&](const auto& r) {
                    return overlap(s, e, r.startTime, r.endTime) > 0;
                });
            inWindow = e - since >= cs - windowLeftSlack && !overlapsRecent && mid < ce;
        }
        if (!inWindow) {
            return false;
        }
    }
    const bool repeats = std::any_of(recent.begin(), recent.end(), [&](const auto& r) {
        const double shorter = std::min(e - s, r.endTime - r.startTime);
        return text::canonicallyEqual(r.text, word.text) &&
               overlap(s, e, r.startTime, r.endTime) > shorter / 2;
    });
    return !repeats;
}

// The tokens a segment's words are built from, and whether they are the alignment's.
std::pair<std::vector<TranscriptToken>, bool>
segmentTokens(const MeetingLiveTranscriptSegment& segment) {
    const std::int64_t expected = segment.recognition ? segment.recognition->number : 0;
    const auto& alignment = segment.alignment;
    bool usable = false;
    if (alignment && alignment->status == MeetingAlignmentStatus::complete &&
        alignment->textRevision == expected) {
        std::string joined;
        for (const auto& token : alignment->tokens) {
            joined += token.text;
        }
        usable = text::canonicallyEqual(joined, segment.transcript.text);
    }
    std::vector<TranscriptToken> tokens = usable ? alignment->tokens : segment.transcript.tokens;
    if (segment.recognition && segment.recognition->textIsContentOnly == true) {
        const auto& content = segment.recognition->content;
        for (auto& token : tokens) {
            token.startTime = std::min(std::max(token.startTime, content.start), content.end);
            token.endTime = std::min(std::max(token.endTime, content.start), content.end);
        }
    }
    return {std::move(tokens), usable};
}

std::string speakerAttribution(MeetingSpeakerStatus speakerStatus, MeetingAudioTrackKind track,
                               double start, double end, const MeetingSpeakerIndex& index,
                               double timingTolerance) {
    if (track == MeetingAudioTrackKind::microphone) {
        return microphoneKey;
    }
    if (speakerStatus == MeetingSpeakerStatus::off || index.turns().empty()) {
        return systemKey;
    }
    auto best = index.bestCoverage(start, end, 0);
    if (!best) {
        best = index.bestCoverage(start, end, timingTolerance);
    }
    const bool listening = speakerStatus == MeetingSpeakerStatus::listening;
    const double evidenceEnd = index.maximumEnds().empty() ? 0 : index.maximumEnds().back();
    if (listening && end > evidenceEnd + timingTolerance) {
        if (best && best->duration >= 0.6 * (end - start)) {
            return diarizedPrefix + best->speakerID;
        }
        return systemKey;
    }
    if (best) {
        return diarizedPrefix + best->speakerID;
    }
    const double futureThrough = listening ? start + 0.75 : std::numeric_limits<double>::infinity();
    const auto nearest = index.nearest((start + end) / 2, futureThrough);
    return nearest ? diarizedPrefix + nearest->speakerID : systemKey;
}

// What every live segment of one projection shares.
struct SegmentContext {
    Date startedAt;
    MeetingSpeakerStatus speakerStatus;
    const MeetingSpeakerIndex& speakerIndex;
    const MeetingSpeakerIndex& wordSpeakerIndex;
    const std::vector<double>& pausePositions;
};

MeetingTranscriptTurn baseTurn(const MeetingLiveTranscriptSegment& segment) {
    MeetingTranscriptTurn base;
    base.sourceID = segment.id;
    base.sourceIDs = {segment.id};
    base.track = segment.track;
    return base;
}

// A segment without token timing: one span per transcript segment (or for the whole window).
void segmentSpans(const MeetingLiveTranscriptSegment& segment, const SegmentContext& context,
                  std::vector<MeetingTranscriptSpan>& spans) {
    const double since = segment.startedAt - context.startedAt;
    const std::string identity = identityOf(segment);
    std::vector<TranscriptSegment> pieces = segment.transcript.segments;
    if (pieces.empty()) {
        TranscriptSegment whole;
        whole.unmodifiedText = segment.transcript.unmodifiedText;
        whole.text = segment.transcript.text;
        whole.startTime = 0;
        whole.endTime = segment.duration;
        pieces.push_back(std::move(whole));
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& piece = pieces[i];
        const std::string_view trimmed = text::trimmingWhitespacesAndNewlines(piece.text);
        if (!std::isfinite(piece.startTime) || !std::isfinite(piece.endTime) || trimmed.empty()) {
            continue;
        }
        const double start = std::max(since + piece.startTime, 0.0);
        const double end = std::max(start, since + piece.endTime);
        MeetingTranscriptTurn turn = baseTurn(segment);
        turn.id = identity + ":segment:" + std::to_string(i);
        turn.speakerID = speakerAttribution(context.speakerStatus, segment.track, start, end,
                                            context.speakerIndex, 0);
        turn.startTime = start;
        turn.endTime = end;
        turn.text = std::string(trimmed);
        turn.unmodifiedText = piece.unmodifiedText;
        turn.precision = TranscriptTimingPrecision::segment;
        spans.push_back({.turn = std::move(turn), .identity = identity, .words = {}});
    }
}

// Consecutive kept words of one speaker, not split by a long gap or a pause, become open spans.
std::vector<OpenSpan> openSpans(const std::vector<const MeetingTranscriptWord*>& kept,
                                MeetingAudioTrackKind track, const SegmentContext& context) {
    std::vector<OpenSpan> open;
    for (const auto* word : kept) {
        const std::string speaker =
            speakerAttribution(context.speakerStatus, track, word->startTime, word->endTime,
                               context.wordSpeakerIndex, wordTimingTolerance);
        if (!open.empty()) {
            OpenSpan& last = open.back();
            const double lastStart = last.words.empty() ? last.end : last.words.back().startTime;
            if (last.speakerID == speaker && word->startTime - last.end <= maximumSpanGap &&
                !pauseBetween(context.pausePositions, lastStart, word->startTime)) {
                last.words.push_back(
                    {static_cast<std::int64_t>(last.tokens.size()), word->index, word->startTime});
                last.tokens.insert(last.tokens.end(), word->tokens.begin(), word->tokens.end());
                last.end = std::max(last.end, largestEnd(word->tokens, last.end));
                continue;
            }
        }
        open.push_back({.speakerID = speaker,
                        .tokens = word->tokens,
                        .firstIndex = word->index,
                        .end = largestEnd(word->tokens, word->startTime),
                        .words = {{0, word->index, word->startTime}}});
    }
    return open;
}

// Stages 1 and 2 for one live segment: its spans are appended to `spans`, its kept words to
// the track's log.
void projectSegment(const MeetingLiveTranscriptSegment& segment, const SegmentContext& context,
                    WordLog& log, std::vector<MeetingTranscriptSpan>& spans) {
    const auto [tokens, usesAlignment] = segmentTokens(segment);
    if (tokens.empty()) {
        segmentSpans(segment, context, spans);
        return;
    }
    const double since = segment.startedAt - context.startedAt;
    const std::string identity = identityOf(segment);
    const auto words = usesAlignment ? MeetingTranscriptWord::aligned(tokens, since)
                                     : MeetingTranscriptWord::assemble(tokens, since);
    auto& trackLog = log[trackSlot(segment.track)];
    const RecentWords recent = recentWords(trackLog);
    std::vector<const MeetingTranscriptWord*> kept;
    for (const auto& word : words) {
        if (keepsWord(word, segment, since, recent)) {
            kept.push_back(&word);
        }
    }
    std::vector<OpenSpan> open = openSpans(kept, segment.track, context);
    for (auto& run : open) {
        MeetingTranscriptTurn turn = baseTurn(segment);
        turn.id = identity + ":token:" + std::to_string(run.firstIndex);
        turn.speakerID = run.speakerID;
        turn.startTime = run.tokens.front().startTime;
        turn.endTime = run.end;
        turn.unmodifiedText = joinedTokenText(run.tokens);
        const bool wholeSegment = open.size() == 1 && run.tokens.size() == tokens.size();
        turn.text = wholeSegment ? segment.transcript.text : turn.unmodifiedText;
        turn.precision = TranscriptTimingPrecision::token;
        turn.tokens = std::move(run.tokens);
        if (turn.text.empty()) {
            continue;
        }
        spans.push_back(
            {.turn = std::move(turn), .identity = identity, .words = std::move(run.words)});
    }
    for (const auto* word : kept) {
        trackLog.push_back({word->text, word->startTime, word->endTime});
    }
}

// Per-source bookkeeping after one live segment was processed.
void recordSource(const MeetingLiveTranscriptSegment& segment, Date startedAt,
                  std::size_t spansBefore, Sources& state) {
    double reach = (segment.startedAt - startedAt) + segment.duration;
    for (std::size_t i = spansBefore; i < state.spans.size(); ++i) {
        reach = std::max(reach, state.spans[i].turn.endTime);
    }
    state.ends.push_back(state.spans.size());
    state.sourceEnds.push_back(reach);
    state.wordCounts.push_back({state.wordLog[0].size(), state.wordLog[1].size()});
}

// Stage 3b for one track: paragraphs from `from` on, after the reused ones.
void buildParagraphs(const std::vector<MeetingTranscriptSpan>& spans, std::size_t from,
                     const std::vector<double>& pausePositions,
                     const std::unordered_set<ArtifactID>& revisioned,
                     std::vector<MeetingTranscriptParagraph>& paragraphs) {
    for (std::size_t position = from; position < spans.size(); ++position) {
        const MeetingTranscriptTurn& s = spans[position].turn;
        if (!paragraphs.empty()) {
            MeetingTranscriptParagraph& last = paragraphs.back();
            const MeetingTranscriptTurn& p = last.turn;
            const bool joins = p.speakerID == s.speakerID && p.precision == s.precision &&
                               s.startTime - p.endTime <= maximumParagraphGap &&
                               !pauseBetween(pausePositions, p.startTime, s.startTime) &&
                               s.endTime - p.startTime <= maximumParagraphDuration &&
                               text::graphemeCount(p.text) + text::graphemeCount(s.text) <=
                                   maximumParagraphCharacters &&
                               revisioned.contains(p.sourceID) && revisioned.contains(s.sourceID);
            if (joins) {
                last.turn = MeetingTranscriptParagraph::joined(p, s);
                last.spansUpper = position + 1;
                continue;
            }
        }
        paragraphs.push_back({.turn = s, .spansLower = position, .spansUpper = position + 1});
    }
}

// How many leading paragraphs of the cached track stay as they were: all those before the
// one ahead of the first paragraph holding a changed span.
std::size_t reusableParagraphs(const std::vector<MeetingTranscriptSpan>& spans,
                               const TrackState& cached,
                               const std::unordered_set<ArtifactID>& revisioned,
                               const std::unordered_set<ArtifactID>& cachedRevisioned) {
    std::size_t f = 0;
    while (f < spans.size() && f < cached.spans.size()) {
        const MeetingTranscriptTurn& now = spans[f].turn;
        if (!(now == cached.spans[f].turn) ||
            revisioned.contains(now.sourceID) != cachedRevisioned.contains(now.sourceID)) {
            break;
        }
        ++f;
    }
    std::size_t q = 0;
    while (q < cached.paragraphs.size() && cached.paragraphs[q].spansUpper <= f) {
        ++q;
    }
    return q >= 2 ? q - 1 : 0;
}

// The onsets of every track but `track`, ascending.
std::vector<double> otherOnsets(const std::map<MeetingAudioTrackKind, std::vector<double>>& onsets,
                                MeetingAudioTrackKind track) {
    std::vector<double> result;
    for (const auto& [otherTrack, list] : onsets) {
        if (otherTrack != track) {
            result.insert(result.end(), list.begin(), list.end());
        }
    }
    if (onsets.size() > 2) {
        std::sort(result.begin(), result.end());
    }
    return result;
}

// Stage 4 for one track: each paragraph's turn, or its pieces where another track's speaker
// starts inside it. Fills the track's onsets and pieces for the cache.
std::vector<MeetingTranscriptTurn> splitTrack(TrackState& track, const std::vector<double>& others,
                                              const TrackState* cached, std::size_t keep) {
    std::vector<MeetingTranscriptTurn> turns;
    for (std::size_t i = 0; i < track.paragraphs.size(); ++i) {
        const auto& paragraph = track.paragraphs[i];
        const auto& turn = paragraph.turn;
        std::vector<double> inside;
        for (auto it = std::upper_bound(others.begin(), others.end(), turn.startTime);
             it != others.end() && *it < turn.endTime; ++it) {
            inside.push_back(*it);
        }
        std::optional<std::vector<MeetingTranscriptTurn>> pieces;
        if (cached && i < keep && cached->onsets[i] == inside && cached->pieces[i]) {
            pieces = cached->pieces[i];
        } else if (!inside.empty()) {
            pieces = paragraph.split(inside, track.spans);
        }
        if (pieces) {
            turns.insert(turns.end(), pieces->begin(), pieces->end());
        } else {
            turns.push_back(turn);
        }
        track.onsets.push_back(std::move(inside));
        track.pieces.push_back(std::move(pieces));
    }
    if (!std::is_sorted(turns.begin(), turns.end(), transcriptOrderLess)) {
        std::stable_sort(turns.begin(), turns.end(), transcriptOrderLess);
    }
    return turns;
}

// What stages 3 to 5 need besides the spans: the document's pause positions and revisioned
// sources, and, with a cache, what the last call arranged.
struct Arrangement {
    const std::vector<double>& pausePositions;
    const std::unordered_set<ArtifactID>& revisioned;
    const std::map<MeetingAudioTrackKind, TrackState>* cachedTracks = nullptr;
    const std::unordered_set<ArtifactID>* cachedRevisioned = nullptr;
    std::size_t reusedSources = 0;
};

// How many leading paragraphs of the cached track `track` this call keeps, and that track.
std::pair<std::size_t, const TrackState*>
reusable(const Arrangement& arrangement, MeetingAudioTrackKind track,
         const std::vector<MeetingTranscriptSpan>& spans) {
    if (!arrangement.cachedTracks) {
        return {0, nullptr};
    }
    const auto found = arrangement.cachedTracks->find(track);
    if (found == arrangement.cachedTracks->end()) {
        return {0, nullptr};
    }
    const TrackState& cached = found->second;
    if (arrangement.reusedSources == 0 && arrangement.revisioned != *arrangement.cachedRevisioned) {
        return {0, &cached};
    }
    return {
        reusableParagraphs(spans, cached, arrangement.revisioned, *arrangement.cachedRevisioned),
        &cached};
}

// Stages 3 to 5: the spans cut at the limit, sorted and grouped by track; per track its
// paragraphs and their splits (`tracks` receives them for the cache); the tracks merged.
std::vector<MeetingTranscriptTurn> arrange(std::vector<MeetingTranscriptSpan> spans,
                                           std::optional<double> through,
                                           const Arrangement& arrangement,
                                           std::map<MeetingAudioTrackKind, TrackState>& tracks) {
    std::vector<MeetingTranscriptSpan> visible;
    if (through) {
        for (const auto& span : spans) {
            if (auto cut = span.truncated(*through)) {
                visible.push_back(std::move(*cut));
            }
        }
    } else {
        visible = std::move(spans);
    }
    std::stable_sort(visible.begin(), visible.end(), [](const auto& a, const auto& b) {
        return transcriptOrderLess(a.turn, b.turn);
    });
    for (auto& span : visible) {
        tracks[span.turn.track].spans.push_back(std::move(span));
    }
    std::map<MeetingAudioTrackKind, std::vector<double>> onsets;
    for (const auto& [track, built] : tracks) {
        onsets[track] = MeetingTranscriptParagraph::onsets(built.spans);
    }
    std::vector<MeetingTranscriptTurn> result;
    for (auto& [track, built] : tracks) {
        const auto [keep, cached] = reusable(arrangement, track, built.spans);
        if (keep > 0) {
            built.paragraphs.assign(cached->paragraphs.begin(),
                                    cached->paragraphs.begin() + static_cast<std::ptrdiff_t>(keep));
        }
        const std::size_t from = keep > 0 ? built.paragraphs.back().spansUpper : 0;
        buildParagraphs(built.spans, from, arrangement.pausePositions, arrangement.revisioned,
                        built.paragraphs);
        result = MeetingTranscript::merged(
            result, splitTrack(built, otherOnsets(onsets, track), cached, keep));
    }
    return result;
}

} // namespace

std::string MeetingTranscript::attribution(MeetingAudioTrackKind track, double start, double end,
                                           const MeetingSpeakerIndex& index,
                                           double timingTolerance) const {
    return speakerAttribution(speakerStatus, track, start, end, index, timingTolerance);
}

std::vector<MeetingTranscriptTurn> MeetingTranscript::turns() const {
    return projectedTurns(nullptr, std::nullopt);
}

std::vector<MeetingTranscriptTurn>
MeetingTranscript::projectedTurns(std::optional<double> through) const {
    return projectedTurns(nullptr, through);
}

std::vector<MeetingTranscriptTurn>
MeetingTranscript::projectedTurns(MeetingTranscriptProjection* cache,
                                  std::optional<double> through) const {
    // Stage 0: speaker indexes, source order, pause positions.
    std::optional<MeetingSpeakerIndex> builtIndex;
    std::optional<MeetingSpeakerIndex> builtWordIndex;
    const bool sameEvidence = cache && cache->speakerIndex_ && cache->wordSpeakerIndex_ &&
                              cache->evidence_ == speakerEvidence;
    if (!sameEvidence) {
        builtIndex.emplace(speakerEvidence);
        builtWordIndex.emplace(builtIndex->joiningUncontestedGaps(evidenceJoiningGap));
    }
    const MeetingSpeakerIndex& speakerIndex = sameEvidence ? *cache->speakerIndex_ : *builtIndex;
    const MeetingSpeakerIndex& wordSpeakerIndex =
        sameEvidence ? *cache->wordSpeakerIndex_ : *builtWordIndex;
    std::vector<MeetingLiveTranscriptSegment> ordered = sources;
    std::stable_sort(ordered.begin(), ordered.end(), sourceOrderLess);
    std::vector<double> pausePositions;
    for (const auto& pause : pauses_.value_or(std::vector<MeetingRecordingPause>{})) {
        pausePositions.push_back(pause.position - startedAt_);
    }
    std::unordered_set<ArtifactID> revisioned;
    for (const auto& segment : ordered) {
        if (segment.recognition) {
            revisioned.insert(segment.id);
        }
    }

    // Stages 1 and 2: words and spans, segment by segment, after the reused prefix.
    const std::size_t reused = cache ? cache->reusablePrefix(*this, ordered) : 0;
    Sources state = cache ? cache->takePrefix(reused) : Sources{};
    const SegmentContext context{startedAt_, speakerStatus, speakerIndex, wordSpeakerIndex,
                                 pausePositions};
    for (std::size_t k = reused; k < ordered.size(); ++k) {
        const std::size_t before = state.spans.size();
        projectSegment(ordered[k], context, state.wordLog, state.spans);
        recordSource(ordered[k], startedAt_, before, state);
    }
    std::vector<MeetingTranscriptSpan> spans;
    if (!cache) {
        spans = std::move(state.spans);
    } else {
        spans = state.spans; // the cache keeps the uncut list
        if (!sameEvidence) {
            cache->evidence_ = speakerEvidence;
            cache->speakerIndex_ = std::move(builtIndex);
            cache->wordSpeakerIndex_ = std::move(builtWordIndex);
        }
        cache->startedAt_ = startedAt_;
        cache->sessionID_ = sessionID_;
        cache->status_ = speakerStatus;
        cache->rebuiltSourceCount_ = ordered.size() - reused;
        cache->sources_ = std::move(ordered);
        cache->built_ = std::move(state);
    }

    // Stages 3 to 5: limit, order, paragraphs, splits and the merge.
    const Arrangement arrangement{.pausePositions = pausePositions,
                                  .revisioned = revisioned,
                                  .cachedTracks = cache ? &cache->tracks_ : nullptr,
                                  .cachedRevisioned = cache ? &cache->revisionedSources_ : nullptr,
                                  .reusedSources = reused};
    std::map<MeetingAudioTrackKind, TrackState> tracks;
    std::vector<MeetingTranscriptTurn> result =
        arrange(std::move(spans), through, arrangement, tracks);
    if (cache) {
        cache->revisionedSources_ = std::move(revisioned);
        cache->tracks_ = std::move(tracks);
    }
    return result;
}

std::vector<MeetingTranscriptTurn>
MeetingTranscript::merged(const std::vector<MeetingTranscriptTurn>& first,
                          const std::vector<MeetingTranscriptTurn>& second) {
    if (first.empty()) {
        return second;
    }
    if (second.empty()) {
        return first;
    }
    std::vector<MeetingTranscriptTurn> result;
    result.reserve(first.size() + second.size());
    auto a = first.begin();
    auto b = second.begin();
    while (a != first.end() && b != second.end()) {
        if (transcriptOrderLess(*b, *a)) {
            result.push_back(*b++);
        } else {
            result.push_back(*a++);
        }
    }
    result.insert(result.end(), a, first.end());
    result.insert(result.end(), b, second.end());
    return result;
}

std::optional<double> MeetingTranscript::visibleThrough(std::optional<Date> settled,
                                                        std::optional<Date> speakerSettled) const {
    if (transcriptionStatus != MeetingTranscriptionStatus::live || !settled) {
        return std::nullopt;
    }
    double limit = *settled - startedAt_;
    if (speakerStatus == MeetingSpeakerStatus::listening && speakerSettled) {
        limit = std::min(limit, (*speakerSettled - startedAt_) - 0.75);
    }
    double floor = -std::numeric_limits<double>::infinity();
    for (const auto& source : sources) {
        const double contentStart = source.recognition ? source.recognition->content.start : 0;
        floor = std::max(floor, (source.startedAt - startedAt_) + contentStart - maximumLiveHold);
    }
    return std::max(limit, floor);
}

} // namespace vell
