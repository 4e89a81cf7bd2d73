#include "VellCore/Meeting/MeetingTranscriptProjection.hpp"

#include "VellCore/Meeting/MeetingTranscript.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vell {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// How far before a changed evidence turn a word's speaker may already depend on it.
constexpr double speakerChangeMargin = 0.75;

double largestEnd(const std::vector<SpeakerTurn>& turns) {
    double result = 0;
    for (const auto& turn : turns) {
        result = std::max(result, turn.endTime);
    }
    return result;
}

// Outside every valid evidence turn, a change at `d` can only move words back to the end of the
// latest turn before it (the nearest turn then changes).
double settleOutsideTurns(double d, const std::vector<SpeakerTurn>& old,
                          const std::vector<SpeakerTurn>& now) {
    double latestEnd = -infinity;
    for (const auto* list : {&old, &now}) {
        for (const auto& turn : *list) {
            if (!std::isfinite(turn.startTime) || !std::isfinite(turn.endTime) ||
                !(turn.startTime < turn.endTime)) {
                continue;
            }
            if (turn.startTime < d && d <= turn.endTime) {
                return d;
            }
            if (turn.endTime <= d) {
                latestEnd = std::max(latestEnd, turn.endTime);
            }
        }
    }
    return latestEnd;
}

} // namespace

std::vector<MeetingTranscriptTurn>
MeetingTranscriptProjection::turns(const MeetingTranscript& document,
                                   std::optional<double> through) {
    const std::lock_guard guard(lock_);
    return document.projectedTurns(this, through);
}

void MeetingTranscriptProjection::reset() {
    sessionID_.reset();
    startedAt_.reset();
    evidence_.clear();
    speakerIndex_.reset();
    wordSpeakerIndex_.reset();
    status_.reset();
    sources_.clear();
    built_ = {};
    revisionedSources_.clear();
    tracks_.clear();
    rebuiltSourceCount_ = 0;
}

MeetingTranscriptProjection::Sources MeetingTranscriptProjection::takePrefix(std::size_t count) {
    Sources prefix;
    if (count == 0) {
        return prefix;
    }
    const auto cut = [count](auto& list) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(count), list.end());
    };
    prefix = std::move(built_);
    built_ = {};
    const std::size_t spanCount = prefix.ends[count - 1];
    const auto wordCounts = prefix.wordCounts[count - 1];
    prefix.spans.erase(prefix.spans.begin() + static_cast<std::ptrdiff_t>(spanCount),
                       prefix.spans.end());
    for (std::size_t slot = 0; slot < prefix.wordLog.size(); ++slot) {
        prefix.wordLog[slot].resize(wordCounts[slot]);
    }
    cut(prefix.ends);
    cut(prefix.sourceEnds);
    cut(prefix.wordCounts);
    return prefix;
}

std::size_t MeetingTranscriptProjection::rebuiltSourceCount() const {
    const std::lock_guard guard(lock_);
    return rebuiltSourceCount_;
}

double
MeetingTranscriptProjection::earliestSpeakerChange(const std::vector<SpeakerTurn>& to) const {
    const std::vector<SpeakerTurn>& old = evidence_;
    if (old == to) {
        return infinity;
    }
    std::size_t prefix = 0;
    while (prefix < old.size() && prefix < to.size() && old[prefix] == to[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < old.size() - prefix && suffix < to.size() - prefix &&
           old[old.size() - 1 - suffix] == to[to.size() - 1 - suffix]) {
        ++suffix;
    }
    const auto changedOld =
        std::vector<SpeakerTurn>(old.begin() + static_cast<std::ptrdiff_t>(prefix),
                                 old.end() - static_cast<std::ptrdiff_t>(suffix));
    const auto changedNew =
        std::vector<SpeakerTurn>(to.begin() + static_cast<std::ptrdiff_t>(prefix),
                                 to.end() - static_cast<std::ptrdiff_t>(suffix));
    double d = infinity;
    if (changedOld.size() == 1 && changedNew.size() == 1 &&
        changedOld[0].speakerID == changedNew[0].speakerID &&
        changedOld[0].startTime == changedNew[0].startTime) {
        // One turn grew or shrank: words before its shorter end keep their speaker.
        d = std::min(changedOld[0].endTime, changedNew[0].endTime);
    } else {
        for (const auto* list : {&changedOld, &changedNew}) {
            for (const auto& turn : *list) {
                d = std::min(d, turn.startTime);
            }
        }
    }
    if (status_ == MeetingSpeakerStatus::listening) {
        // While listening, words past the end of the evidence are judged differently.
        const double oldMaximum = largestEnd(old);
        const double newMaximum = largestEnd(to);
        if (oldMaximum != newMaximum) {
            d = std::min({d, oldMaximum, newMaximum});
        }
    } else if (std::isfinite(d)) {
        d = settleOutsideTurns(d, old, to);
    }
    return std::isfinite(d) ? d - speakerChangeMargin : -infinity;
}

std::size_t MeetingTranscriptProjection::reusablePrefix(
    const MeetingTranscript& document,
    const std::vector<MeetingLiveTranscriptSegment>& ordered) const {
    if (startedAt_ != document.startedAt() || sessionID_ != document.sessionID() || !status_ ||
        *status_ != document.speakerStatus) {
        return 0;
    }
    const double change = earliestSpeakerChange(document.speakerEvidence);
    std::size_t m = 0;
    while (m < ordered.size() && m < sources_.size() && ordered[m] == sources_[m]) {
        if (ordered[m].track == MeetingAudioTrackKind::system && !(built_.sourceEnds[m] < change)) {
            break;
        }
        ++m;
    }
    return m;
}

} // namespace vell
