// The turn projection of a meeting transcript: live segments become timed words (without the
// words of neighbouring windows and repeats), words become speaker spans, spans become
// paragraphs per track, paragraphs are cut where another track's speaker starts, and the
// tracks are merged into one list in transcript order.

#include "VellCore/Meeting/MeetingSpeakerIndex.hpp"
#include "VellCore/Meeting/MeetingTranscript.hpp"
#include "VellCore/Meeting/MeetingTranscriptParagraph.hpp"
#include "VellCore/Meeting/MeetingTranscriptSpan.hpp"
#include "VellCore/Meeting/MeetingTranscriptWord.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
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

struct RecentWord {
    std::string text;
    double startTime = 0;
    double endTime = 0;
};
using RecentWords = std::map<MeetingAudioTrackKind, std::deque<RecentWord>>;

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
               double since, const std::deque<RecentWord>& recent) {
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

} // namespace

std::string MeetingTranscript::attribution(MeetingAudioTrackKind track, double start, double end,
                                           const MeetingSpeakerIndex& index,
                                           double timingTolerance) const {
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

std::vector<MeetingTranscriptTurn> MeetingTranscript::turns() const {
    return projectedTurns(std::nullopt);
}

std::vector<MeetingTranscriptTurn>
MeetingTranscript::projectedTurns(std::optional<double> through) const {
    // Stage 0: speaker indexes, source order, pause positions.
    const MeetingSpeakerIndex speakerIndex(speakerEvidence);
    const MeetingSpeakerIndex wordSpeakerIndex =
        speakerIndex.joiningUncontestedGaps(evidenceJoiningGap);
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

    // Stages 1 and 2: words and spans, segment by segment.
    RecentWords recentWords;
    std::vector<MeetingTranscriptSpan> spans;
    for (const auto& segment : ordered) {
        const double since = segment.startedAt - startedAt_;
        const std::string identity = identityOf(segment);
        MeetingTranscriptTurn base;
        base.sourceID = segment.id;
        base.sourceIDs = {segment.id};
        base.track = segment.track;

        const auto [tokens, usesAlignment] = segmentTokens(segment);
        if (tokens.empty()) {
            // Stage 2b: timed by transcript segments (or the whole window).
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
                if (!std::isfinite(piece.startTime) || !std::isfinite(piece.endTime) ||
                    trimmed.empty()) {
                    continue;
                }
                const double start = std::max(since + piece.startTime, 0.0);
                const double end = std::max(start, since + piece.endTime);
                MeetingTranscriptTurn turn = base;
                turn.id = identity + ":segment:" + std::to_string(i);
                turn.speakerID = attribution(segment.track, start, end, speakerIndex, 0);
                turn.startTime = start;
                turn.endTime = end;
                turn.text = std::string(trimmed);
                turn.unmodifiedText = piece.unmodifiedText;
                turn.precision = TranscriptTimingPrecision::segment;
                spans.push_back({.turn = std::move(turn), .identity = identity, .words = {}});
            }
            continue;
        }

        const auto words = usesAlignment ? MeetingTranscriptWord::aligned(tokens, since)
                                         : MeetingTranscriptWord::assemble(tokens, since);
        auto& recent = recentWords[segment.track];
        std::vector<const MeetingTranscriptWord*> kept;
        for (const auto& word : words) {
            if (keepsWord(word, segment, since, recent)) {
                kept.push_back(&word);
            }
        }

        std::vector<OpenSpan> open;
        for (const auto* word : kept) {
            const std::string speaker = attribution(segment.track, word->startTime, word->endTime,
                                                    wordSpeakerIndex, wordTimingTolerance);
            if (!open.empty()) {
                OpenSpan& last = open.back();
                const double lastStart =
                    last.words.empty() ? last.end : last.words.back().startTime;
                if (last.speakerID == speaker && word->startTime - last.end <= maximumSpanGap &&
                    !pauseBetween(pausePositions, lastStart, word->startTime)) {
                    last.words.push_back({static_cast<std::int64_t>(last.tokens.size()),
                                          word->index, word->startTime});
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

        for (auto& run : open) {
            MeetingTranscriptTurn turn = base;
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
            recent.push_back({word->text, word->startTime, word->endTime});
        }
        while (recent.size() > recentWordLimit) {
            recent.pop_front();
        }
    }

    // Stage 3: cut at the limit, order, group by track.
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
    std::map<MeetingAudioTrackKind, std::vector<MeetingTranscriptSpan>> byTrack;
    for (auto& span : visible) {
        byTrack[span.turn.track].push_back(std::move(span));
    }
    std::map<MeetingAudioTrackKind, std::vector<double>> onsets;
    for (const auto& [track, trackSpans] : byTrack) {
        onsets[track] = MeetingTranscriptParagraph::onsets(trackSpans);
    }

    std::vector<MeetingTranscriptTurn> result;
    for (const auto& [track, trackSpans] : byTrack) {
        // Stage 3b: paragraphs of one track.
        std::vector<MeetingTranscriptParagraph> paragraphs;
        for (std::size_t position = 0; position < trackSpans.size(); ++position) {
            const MeetingTranscriptTurn& s = trackSpans[position].turn;
            if (!paragraphs.empty()) {
                MeetingTranscriptParagraph& last = paragraphs.back();
                const MeetingTranscriptTurn& p = last.turn;
                const bool joins = p.speakerID == s.speakerID && p.precision == s.precision &&
                                   s.startTime - p.endTime <= maximumParagraphGap &&
                                   !pauseBetween(pausePositions, p.startTime, s.startTime) &&
                                   s.endTime - p.startTime <= maximumParagraphDuration &&
                                   text::graphemeCount(p.text) + text::graphemeCount(s.text) <=
                                       maximumParagraphCharacters &&
                                   revisioned.contains(p.sourceID) &&
                                   revisioned.contains(s.sourceID);
                if (joins) {
                    last.turn = MeetingTranscriptParagraph::joined(p, s);
                    last.spansUpper = position + 1;
                    continue;
                }
            }
            paragraphs.push_back({.turn = s, .spansLower = position, .spansUpper = position + 1});
        }

        // Stage 4: cut paragraphs where another track's speaker starts.
        std::vector<double> otherOnsets;
        for (const auto& [otherTrack, list] : onsets) {
            if (otherTrack != track) {
                otherOnsets.insert(otherOnsets.end(), list.begin(), list.end());
            }
        }
        if (onsets.size() > 2) {
            std::sort(otherOnsets.begin(), otherOnsets.end());
        }
        std::vector<MeetingTranscriptTurn> trackTurns;
        for (const auto& paragraph : paragraphs) {
            const auto& turn = paragraph.turn;
            auto first = std::upper_bound(otherOnsets.begin(), otherOnsets.end(), turn.startTime);
            std::vector<double> inside;
            for (auto it = first; it != otherOnsets.end() && *it < turn.endTime; ++it) {
                inside.push_back(*it);
            }
            if (inside.empty()) {
                trackTurns.push_back(turn);
            } else {
                auto pieces = paragraph.split(inside, trackSpans);
                trackTurns.insert(trackTurns.end(), pieces.begin(), pieces.end());
            }
        }
        if (!std::is_sorted(trackTurns.begin(), trackTurns.end(), transcriptOrderLess)) {
            std::stable_sort(trackTurns.begin(), trackTurns.end(), transcriptOrderLess);
        }

        // Stage 5: merge into the result.
        result = merged(result, trackTurns);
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
