#pragma once

// Word timing for one text revision of a live segment: the aligner's tokens (seconds from the
// start of the segment's audio), the state of the alignment work, the aligner model and the
// recognition revision number whose text was aligned (0 for a segment without revisions).

#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Meeting/MeetingAlignmentStatus.hpp"
#include "VellCore/Records/TranscriptArtifact.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

struct MeetingWordAlignment {
    std::int64_t textRevision = 0;
    MeetingAlignmentStatus status = MeetingAlignmentStatus::pending;
    std::optional<std::string> modelID{};
    std::vector<TranscriptToken> tokens{};

    // Whether the timing may be used for a segment's current text, audio duration (seconds)
    // and revision number: complete, of that revision, with tokens whose texts joined with
    // nothing between them are canonically equal to `text`, and whose times are finite with
    // 0 <= start < end <= duration + 1 ms.
    bool isUsable(std::string_view text, double duration, std::int64_t revision) const;

    friend bool operator==(const MeetingWordAlignment& a, const MeetingWordAlignment& b);
};

void encode(JSONEncoder& encoder, const MeetingWordAlignment& value);
void decode(const JSONDecoder& decoder, MeetingWordAlignment& value);

} // namespace vell

template <> struct std::hash<vell::MeetingWordAlignment> {
    std::size_t operator()(const vell::MeetingWordAlignment& value) const;
};
