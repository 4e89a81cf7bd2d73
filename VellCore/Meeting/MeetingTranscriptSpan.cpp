#include "VellCore/Meeting/MeetingTranscriptSpan.hpp"

#include "VellCore/Meeting/MeetingTranscriptWord.hpp"

#include <algorithm>

namespace vell {

std::optional<MeetingTranscriptSpan> MeetingTranscriptSpan::truncated(double before) const {
    if (before <= turn.startTime) {
        return std::nullopt;
    }
    if (words.empty()) {
        return *this;
    }
    std::size_t kept = 0;
    while (kept < words.size() && words[kept].startTime < before) {
        ++kept;
    }
    if (kept == 0) {
        return std::nullopt;
    }
    if (kept == words.size()) {
        return *this;
    }
    const auto cut = static_cast<std::size_t>(std::clamp<std::int64_t>(
        words[kept].tokenOffset, 0, static_cast<std::int64_t>(turn.tokens.size())));
    MeetingTranscriptSpan result{.turn = turn, .identity = identity, .words = {}};
    result.turn.tokens.assign(turn.tokens.begin(), turn.tokens.begin() + cut);
    result.turn.text = joinedTokenText(result.turn.tokens);
    result.turn.unmodifiedText = result.turn.text;
    result.turn.endTime = turn.startTime;
    if (!result.turn.tokens.empty()) {
        result.turn.endTime = result.turn.tokens.front().endTime;
        for (const auto& token : result.turn.tokens) {
            result.turn.endTime = std::max(result.turn.endTime, token.endTime);
        }
    }
    result.words.assign(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(kept));
    if (result.turn.text.empty()) {
        return std::nullopt;
    }
    return result;
}

} // namespace vell
