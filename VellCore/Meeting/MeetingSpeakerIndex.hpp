#pragma once

// Answers "who was speaking around this time" from a transcript's speaker evidence: the valid
// turns sorted by start (then speaker label) with a running maximum of their ends, so that
// overlap and nearest questions are a binary search plus a backward walk that stops as soon as
// no earlier turn can reach the asked interval. Part of the turn projection; a plain value.

#include "VellCore/Meeting/SpeakerTurn.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vell {

struct MeetingSpeakerCoverage {
    std::string speakerID{};
    double duration = 0;
    double firstStart = 0;
};

class MeetingSpeakerIndex {
public:
    MeetingSpeakerIndex() = default;
    // Keeps the turns with finite times and start before end.
    explicit MeetingSpeakerIndex(std::vector<SpeakerTurn> turns);

    const std::vector<SpeakerTurn>& turns() const { return turns_; }
    // Entry j: the largest end among turns 0...j.
    const std::vector<double>& maximumEnds() const { return maximumEnds_; }
    // Entry j: the position of the (first) turn holding maximumEnds()[j].
    const std::vector<std::size_t>& maximumEndIndices() const { return maximumEndIndices_; }

    // The turns that start before `end` and end after `start`, latest start first.
    std::vector<SpeakerTurn> overlapping(double start, double end) const;
    // Joins consecutive turns of one speaker at most `maximumGap` apart when no other
    // speaker's turn lies in the gap.
    MeetingSpeakerIndex joiningUncontestedGaps(double maximumGap) const;
    // The speaker whose turns (widened by `tolerance`) cover most of [start, end]; ties go to
    // the earliest first start, then the smaller label.
    std::optional<MeetingSpeakerCoverage> bestCoverage(double start, double end,
                                                       double tolerance) const;
    // The turn nearest to `time` among those started by then and the next one starting no
    // later than `futureThrough`; an exact tie goes to the earlier turn.
    std::optional<SpeakerTurn> nearest(double time, double futureThrough) const;

private:
    std::vector<SpeakerTurn> turns_{};
    std::vector<double> maximumEnds_{};
    std::vector<std::size_t> maximumEndIndices_{};
};

} // namespace vell
