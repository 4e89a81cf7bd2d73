#include "VellCore/Meeting/MeetingTranscriptParagraph.hpp"

#include "VellCore/Dictation/TranscriptChunkJoiner.hpp"
#include "VellCore/Meeting/MeetingTranscriptWord.hpp"
#include "VellCore/Text/Normalization.hpp"

#include <algorithm>
#include <limits>
#include <set>

namespace vell {

MeetingTranscriptTurn MeetingTranscriptParagraph::joined(const MeetingTranscriptTurn& first,
                                                         const MeetingTranscriptTurn& second) {
    MeetingTranscriptTurn result = first;
    for (const auto& id : second.sourceIDs) {
        if (std::find(result.sourceIDs.begin(), result.sourceIDs.end(), id) ==
            result.sourceIDs.end()) {
            result.sourceIDs.push_back(id);
        }
    }
    result.endTime = std::max(first.endTime, second.endTime);
    result.text = TranscriptChunkJoiner::concatenate({first.text, second.text});
    result.unmodifiedText =
        TranscriptChunkJoiner::concatenate({first.unmodifiedText, second.unmodifiedText});
    result.tokens.insert(result.tokens.end(), second.tokens.begin(), second.tokens.end());
    return result;
}

std::vector<double>
MeetingTranscriptParagraph::onsets(const std::vector<MeetingTranscriptSpan>& spans) {
    std::vector<double> result;
    double maximumEnd = -std::numeric_limits<double>::infinity();
    const std::string* previousSpeaker = nullptr;
    for (const auto& span : spans) {
        const auto& turn = span.turn;
        if (previousSpeaker == nullptr ||
            !text::canonicallyEqual(turn.speakerID, *previousSpeaker) ||
            turn.startTime - maximumEnd > 1.25) {
            result.push_back(turn.startTime);
        }
        maximumEnd = std::max(maximumEnd, turn.endTime);
        previousSpeaker = &turn.speakerID;
    }
    return result;
}

namespace {

struct Unit {
    std::size_t span = 0; // position in the track's span list
    std::size_t mark = 0; // position of the word mark in its span
    bool spanLevel = false;
    double startTime = 0;
};

std::vector<Unit> unitsOf(std::size_t lower, std::size_t upper,
                          const std::vector<MeetingTranscriptSpan>& spans) {
    std::vector<Unit> units;
    for (std::size_t position = lower; position < upper && position < spans.size(); ++position) {
        const auto& span = spans[position];
        if (span.words.empty()) {
            units.push_back({position, 0, true, span.turn.startTime});
            continue;
        }
        for (std::size_t mark = 0; mark < span.words.size(); ++mark) {
            units.push_back({position, mark, false, span.words[mark].startTime});
        }
    }
    return units;
}

bool startsSpan(const Unit& unit) {
    return unit.spanLevel || unit.mark == 0;
}

std::size_t tokenOffset(const MeetingTranscriptSpan& span, std::size_t mark) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(
        span.words[mark].tokenOffset, 0, static_cast<std::int64_t>(span.turn.tokens.size())));
}

// Words a through b of a span as a turn of their own.
MeetingTranscriptTurn partialTurn(const MeetingTranscriptSpan& span, std::size_t a, std::size_t b) {
    const auto& source = span.turn;
    const std::size_t from = tokenOffset(span, a);
    const std::size_t to =
        b + 1 < span.words.size() ? std::max(from, tokenOffset(span, b + 1)) : source.tokens.size();
    MeetingTranscriptTurn turn;
    turn.id = span.identity + ":token:" + std::to_string(span.words[a].index);
    turn.sourceID = source.sourceID;
    turn.sourceIDs = source.sourceIDs;
    turn.track = source.track;
    turn.speakerID = source.speakerID;
    turn.precision = source.precision;
    turn.tokens.assign(source.tokens.begin() + static_cast<std::ptrdiff_t>(from),
                       source.tokens.begin() + static_cast<std::ptrdiff_t>(to));
    turn.startTime = span.words[a].startTime;
    turn.endTime = span.words[a].startTime;
    if (!turn.tokens.empty()) {
        turn.startTime = turn.tokens.front().startTime;
        turn.endTime = turn.tokens.front().endTime;
        for (const auto& token : turn.tokens) {
            turn.endTime = std::max(turn.endTime, token.endTime);
        }
    }
    turn.text = joinedTokenText(turn.tokens);
    turn.unmodifiedText = turn.text;
    return turn;
}

} // namespace

std::vector<MeetingTranscriptTurn>
MeetingTranscriptParagraph::split(const std::vector<double>& at,
                                  const std::vector<MeetingTranscriptSpan>& spans) const {
    if (at.empty()) {
        return {turn};
    }
    const std::vector<Unit> units = unitsOf(spansLower, spansUpper, spans);
    std::set<std::size_t> cuts;
    for (const double onset : at) {
        auto found = std::find_if(units.begin(), units.end(),
                                  [&](const Unit& unit) { return unit.startTime >= onset; });
        if (found == units.end() || found == units.begin()) {
            continue;
        }
        if (!startsSpan(*found) && onset - turn.startTime < 1) {
            // Early in the paragraph a cut inside a span moves on to the next span boundary.
            found = std::find_if(found, units.end(), startsSpan);
            if (found == units.end()) {
                continue;
            }
        }
        cuts.insert(static_cast<std::size_t>(found - units.begin()));
    }
    if (cuts.empty()) {
        return {turn};
    }
    std::vector<std::size_t> boundaries{0};
    boundaries.insert(boundaries.end(), cuts.begin(), cuts.end());
    boundaries.push_back(units.size());

    std::vector<MeetingTranscriptTurn> pieces;
    for (std::size_t b = 0; b + 1 < boundaries.size(); ++b) {
        std::optional<MeetingTranscriptTurn> piece;
        for (std::size_t lo = boundaries[b]; lo < boundaries[b + 1];) {
            std::size_t hi = lo;
            while (hi < boundaries[b + 1] && units[hi].span == units[lo].span) {
                ++hi;
            }
            const Unit& first = units[lo];
            const Unit& last = units[hi - 1];
            const auto& span = spans[first.span];
            const bool whole = first.spanLevel || last.spanLevel ||
                               (first.mark == 0 && last.mark + 1 == span.words.size());
            MeetingTranscriptTurn contribution =
                whole ? span.turn : partialTurn(span, first.mark, last.mark);
            piece = piece ? joined(*piece, contribution) : std::move(contribution);
            lo = hi;
        }
        if (piece && !piece->text.empty()) {
            pieces.push_back(std::move(*piece));
        }
    }
    return pieces;
}

} // namespace vell
