#include "VellCore/Meeting/MeetingWordAlignment.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Normalization.hpp"

#include <cmath>

namespace vell {

bool MeetingWordAlignment::isUsable(std::string_view text, double duration,
                                    std::int64_t revision) const {
    if (status != MeetingAlignmentStatus::complete || textRevision != revision || tokens.empty()) {
        return false;
    }
    std::string joined;
    for (const auto& token : tokens) {
        joined += token.text;
    }
    if (!text::canonicallyEqual(joined, text)) {
        return false;
    }
    for (const auto& token : tokens) {
        if (!std::isfinite(token.startTime) || !std::isfinite(token.endTime) ||
            token.startTime < 0 || !(token.startTime < token.endTime) ||
            token.endTime > duration + 0.001) {
            return false;
        }
    }
    return true;
}

bool operator==(const MeetingWordAlignment& a, const MeetingWordAlignment& b) {
    if (a.textRevision != b.textRevision || a.status != b.status ||
        a.modelID.has_value() != b.modelID.has_value()) {
        return false;
    }
    if (a.modelID && !text::canonicallyEqual(*a.modelID, *b.modelID)) {
        return false;
    }
    return a.tokens == b.tokens;
}

void encode(JSONEncoder& encoder, const MeetingWordAlignment& value) {
    encoder.field("textRevision", value.textRevision);
    encoder.field("status", value.status);
    encoder.field("modelID", value.modelID);
    encoder.field("tokens", value.tokens);
}

void decode(const JSONDecoder& decoder, MeetingWordAlignment& value) {
    decoder.field("textRevision", value.textRevision);
    decoder.field("status", value.status);
    decoder.field("modelID", value.modelID);
    decoder.field("tokens", value.tokens);
}

} // namespace vell

std::size_t
std::hash<vell::MeetingWordAlignment>::operator()(const vell::MeetingWordAlignment& value) const {
    return vell::hashValues(value.textRevision, value.status, value.modelID, value.tokens);
}
