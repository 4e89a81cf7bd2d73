#pragma once

// The JSON text of the command-authoring channel's messages as the socket carries them
// (compact; dates read only as numbers of seconds since 2001), and the paging rule of the
// channel's lists. Pure functions, any thread.

#include "VellCore/Commands/CommandAuthoringRequest.hpp"
#include "VellCore/Commands/CommandAuthoringResponse.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

std::string encodeAuthoringMessage(const CommandAuthoringRequest& request);
std::string encodeAuthoringMessage(const CommandAuthoringResponse& response);
// Throw DecodingError when the text is not a whole, valid message.
CommandAuthoringRequest decodeAuthoringRequest(std::string_view text);
CommandAuthoringResponse decodeAuthoringResponse(std::string_view text);

// One page of a `list` or `searchRuns` answer over `count` items: items [start, end).
struct CommandAuthoringPage {
    // The most items one page holds.
    static constexpr std::size_t size = 100;

    std::size_t start = 0;
    std::size_t end = 0;
    // start + 100 when more items follow, else absent.
    std::optional<std::int64_t> nextOffset;

    // The page that begins at `offset` (absent or negative: 0; capped at `count`).
    static CommandAuthoringPage starting(std::optional<std::int64_t> offset, std::size_t count);
};

} // namespace vell
