#include "VellCore/Meeting/MeetingSpeakerIndex.hpp"

#include "VellCore/Text/Normalization.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace vell {

MeetingSpeakerIndex::MeetingSpeakerIndex(std::vector<SpeakerTurn> turns) {
    std::erase_if(turns, [](const SpeakerTurn& turn) {
        return !std::isfinite(turn.startTime) || !std::isfinite(turn.endTime) ||
               !(turn.startTime < turn.endTime);
    });
    std::stable_sort(turns.begin(), turns.end(), [](const SpeakerTurn& a, const SpeakerTurn& b) {
        if (a.startTime != b.startTime) {
            return a.startTime < b.startTime;
        }
        return text::canonicalLess(a.speakerID, b.speakerID);
    });
    turns_ = std::move(turns);
    maximumEnds_.reserve(turns_.size());
    maximumEndIndices_.reserve(turns_.size());
    for (std::size_t j = 0; j < turns_.size(); ++j) {
        if (j == 0 || turns_[j].endTime > maximumEnds_.back()) {
            maximumEnds_.push_back(turns_[j].endTime);
            maximumEndIndices_.push_back(j);
        } else {
            maximumEnds_.push_back(maximumEnds_.back());
            maximumEndIndices_.push_back(maximumEndIndices_.back());
        }
    }
}

std::vector<SpeakerTurn> MeetingSpeakerIndex::overlapping(double start, double end) const {
    const auto lo = static_cast<std::size_t>(
        std::partition_point(turns_.begin(), turns_.end(),
                             [&](const SpeakerTurn& turn) { return turn.startTime < end; }) -
        turns_.begin());
    std::vector<SpeakerTurn> result;
    for (std::size_t position = lo; position-- > 0;) {
        if (!(maximumEnds_[position] > start)) {
            break;
        }
        if (turns_[position].endTime > start) {
            result.push_back(turns_[position]);
        }
    }
    return result;
}

MeetingSpeakerIndex MeetingSpeakerIndex::joiningUncontestedGaps(double maximumGap) const {
    std::vector<SpeakerTurn> joined;
    for (const auto& turn : turns_) {
        if (!joined.empty()) {
            SpeakerTurn& last = joined.back();
            if (text::canonicallyEqual(turn.speakerID, last.speakerID) &&
                turn.startTime - last.endTime <= maximumGap) {
                const auto between = overlapping(last.endTime, turn.startTime);
                const bool uncontested =
                    std::all_of(between.begin(), between.end(), [&](const SpeakerTurn& other) {
                        return text::canonicallyEqual(other.speakerID, turn.speakerID);
                    });
                if (uncontested) {
                    last.endTime = std::max(last.endTime, turn.endTime);
                    continue;
                }
            }
        }
        joined.push_back(turn);
    }
    return MeetingSpeakerIndex(std::move(joined));
}

std::optional<MeetingSpeakerCoverage> MeetingSpeakerIndex::bestCoverage(double start, double end,
                                                                        double tolerance) const {
    struct Coverage {
        double duration = 0;
        std::optional<double> coveredThrough;
        double firstStart = std::numeric_limits<double>::infinity();
        bool covered = false;
        std::string label; // as the evidence spells it
    };
    std::map<std::string, Coverage> bySpeaker;
    const auto candidates = overlapping(start - tolerance, end + tolerance);
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        Coverage& coverage = bySpeaker[text::toNFC(it->speakerID)];
        if (coverage.label.empty()) {
            coverage.label = it->speakerID;
        }
        const double s = std::max(it->startTime - tolerance, start);
        const double e = std::min(it->endTime + tolerance, end);
        const double added = e - std::max(s, coverage.coveredThrough.value_or(s));
        if (added > 0) {
            coverage.duration += added;
            coverage.firstStart = std::min(coverage.firstStart, it->startTime);
            coverage.covered = true;
        }
        coverage.coveredThrough = std::max(e, coverage.coveredThrough.value_or(e));
    }
    double largest = -std::numeric_limits<double>::infinity();
    for (const auto& entry : bySpeaker) {
        const Coverage& coverage = entry.second;
        if (coverage.covered) {
            largest = std::max(largest, coverage.duration);
        }
    }
    std::optional<MeetingSpeakerCoverage> best;
    for (const auto& entry : bySpeaker) {
        const Coverage& coverage = entry.second;
        if (!coverage.covered || coverage.duration < largest - 1e-9) {
            continue;
        }
        // The map visits labels in ascending order, so on equal first starts the first wins.
        if (!best || coverage.firstStart < best->firstStart) {
            best = MeetingSpeakerCoverage{coverage.label, coverage.duration, coverage.firstStart};
        }
    }
    return best;
}

std::optional<SpeakerTurn> MeetingSpeakerIndex::nearest(double time, double futureThrough) const {
    const auto lo = static_cast<std::size_t>(
        std::partition_point(turns_.begin(), turns_.end(),
                             [&](const SpeakerTurn& turn) { return turn.startTime <= time; }) -
        turns_.begin());
    std::optional<SpeakerTurn> before;
    if (lo >= 1) {
        before = turns_[maximumEndIndices_[lo - 1]];
    }
    std::optional<SpeakerTurn> after;
    if (lo < turns_.size() && turns_[lo].startTime <= futureThrough) {
        after = turns_[lo];
    }
    if (before && after) {
        return (after->startTime - time + 1e-9) >= std::max(time - before->endTime, 0.0) ? before
                                                                                         : after;
    }
    return before ? before : after;
}

} // namespace vell
