#include "VellCore/Commands/CommandAuthoringMessages.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <algorithm>

namespace vell {
namespace {

const JSONDecodingOptions& socketReading() {
    static const JSONDecodingOptions options{.dates = JSONDateDecoding::secondsSinceReferenceDate};
    return options;
}

} // namespace

std::string encodeAuthoringMessage(const CommandAuthoringRequest& request) {
    return encodeJSON(request);
}

std::string encodeAuthoringMessage(const CommandAuthoringResponse& response) {
    return encodeJSON(response);
}

CommandAuthoringRequest decodeAuthoringRequest(std::string_view text) {
    return decodeJSON<CommandAuthoringRequest>(text, socketReading());
}

CommandAuthoringResponse decodeAuthoringResponse(std::string_view text) {
    return decodeJSON<CommandAuthoringResponse>(text, socketReading());
}

CommandAuthoringPage CommandAuthoringPage::starting(std::optional<std::int64_t> offset,
                                                    std::size_t count) {
    const std::int64_t requested = std::max<std::int64_t>(offset.value_or(0), 0);
    CommandAuthoringPage page;
    page.start = std::min(static_cast<std::size_t>(requested), count);
    page.end = std::min(page.start + size, count);
    if (page.start + size < count) {
        page.nextOffset = static_cast<std::int64_t>(page.start + size);
    }
    return page;
}

} // namespace vell
