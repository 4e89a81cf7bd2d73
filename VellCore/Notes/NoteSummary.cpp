#include "VellCore/Notes/NoteSummary.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Normalization.hpp"

#include <utility>

namespace vell {
NoteSummary NoteSummary::file(std::string markdown, Date at) {
    return NoteSummary{std::move(markdown), "summary.md", at, Origin::file};
}

std::string NoteSummary::attribution() const {
    if (origin == Origin::file) {
        return "From summary.md";
    }
    return "Written by " + writtenBy;
}

bool operator==(const NoteSummary& a, const NoteSummary& b) {
    return equalValues(a.markdown, b.markdown) && equalValues(a.writtenBy, b.writtenBy) &&
           a.writtenAt == b.writtenAt && a.origin == b.origin;
}

void encode(JSONEncoder& encoder, const NoteSummary& summary) {
    encoder.field("markdown", summary.markdown);
    encoder.field("writtenBy", summary.writtenBy);
    encoder.field("writtenAt", summary.writtenAt);
    encoder.field("origin", summary.origin);
}

void decode(const JSONDecoder& decoder, NoteSummary& summary) {
    decoder.field("markdown", summary.markdown);
    decoder.field("writtenBy", summary.writtenBy);
    decoder.field("writtenAt", summary.writtenAt);
    decoder.field("origin", summary.origin);
}

} // namespace vell

std::size_t
std::hash<vell::NoteSummary>::operator()(const vell::NoteSummary& summary) const noexcept {
    return vell::hashValues(summary.markdown, summary.writtenBy, summary.writtenAt, summary.origin);
}
