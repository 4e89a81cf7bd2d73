// The reading form of a meeting transcript: pause markers interleaved with the projected
// turns, speaker display names, clock-style time stamps and the plain text.

#include "VellCore/Meeting/MeetingTranscript.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace vell {

std::vector<MeetingTranscriptPauseMarker> MeetingTranscript::pauseMarkers() const {
    std::vector<MeetingTranscriptPauseMarker> markers;
    if (!pauses_) {
        return markers;
    }
    markers.reserve(pauses_->size());
    for (const auto& pause : *pauses_) {
        double time = pause.position - startedAt_;
        if (std::isnan(time) || time < 0) {
            time = 0;
        }
        std::optional<double> duration;
        if (pause.resumedAt) {
            duration = std::max(*pause.resumedAt - pause.pausedAt, 0.0);
        }
        markers.push_back({time, duration});
    }
    std::stable_sort(markers.begin(), markers.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    return markers;
}

std::vector<MeetingTranscriptItem>
MeetingTranscript::readingItems(const std::vector<MeetingTranscriptTurn>& turns,
                                std::optional<double> through) const {
    std::vector<MeetingTranscriptPauseMarker> markers = pauseMarkers();
    if (through) {
        std::erase_if(markers, [&](const auto& marker) { return !(marker.time <= *through); });
    }
    std::vector<MeetingTranscriptItem> items;
    items.reserve(turns.size() + markers.size());
    auto next = markers.begin();
    for (const auto& turn : turns) {
        while (next != markers.end() && next->time <= turn.startTime) {
            items.push_back(MeetingTranscriptItem::pause(*next++));
        }
        items.push_back(MeetingTranscriptItem::turn(turn));
    }
    for (; next != markers.end(); ++next) {
        items.push_back(MeetingTranscriptItem::pause(*next));
    }
    return items;
}

std::string MeetingTranscript::displayName(const std::string& speakerID) const {
    if (const auto named = speakerNames.find(speakerID); named != speakerNames.end()) {
        return named->second;
    }
    if (speakerID == "source:microphone") {
        return std::string(provisionalSpeaker(MeetingAudioTrackKind::microphone));
    }
    if (speakerID == "source:system") {
        return std::string(provisionalSpeaker(MeetingAudioTrackKind::system));
    }
    if (speakerID == "unassigned") {
        return "Unassigned";
    }
    const auto listed = std::find(speakerOrder.begin(), speakerOrder.end(), speakerID);
    if (listed != speakerOrder.end()) {
        return "Speaker " + std::to_string(listed - speakerOrder.begin() + 1);
    }
    return "Unassigned";
}

std::string MeetingTranscript::timestamp(double seconds) {
    std::int64_t s = 0;
    if (std::isfinite(seconds)) {
        // Far beyond any meeting's length the count saturates instead of overflowing.
        const double floored = std::min(std::floor(seconds), 9.0e18);
        s = floored < 0 ? 0 : static_cast<std::int64_t>(floored);
    }
    char buffer[64];
    if (s >= 3600) {
        std::snprintf(buffer, sizeof buffer, "%" PRId64 ":%02" PRId64 ":%02" PRId64, s / 3600,
                      (s / 60) % 60, s % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02" PRId64, s / 60, s % 60);
    }
    return buffer;
}

std::string MeetingTranscript::plainText() const {
    std::string result;
    for (const auto& item : readingItems(turns(), std::nullopt)) {
        if (!result.empty()) {
            result += "\n\n";
        }
        result.append("[");
        if (const auto* turn = item.turnValue()) {
            result.append(timestamp(turn->startTime));
            result.append("] ");
            result.append(displayName(turn->speakerID));
            result.append(": ");
            result.append(turn->text);
        } else if (const auto* marker = item.pauseValue()) {
            result.append(timestamp(marker->time));
            result.append("] ");
            result.append(marker->text());
        }
    }
    return result;
}

} // namespace vell
