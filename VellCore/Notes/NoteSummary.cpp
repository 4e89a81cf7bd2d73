#include "VellCore/Notes/NoteSummary.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Notes/RecordSupport.hpp"
#include "VellCore/Text/Normalization.hpp"

#include <utility>

namespace vell {
namespace {

constexpr std::pair<NoteSummary::Origin, std::string_view> originNames[] = {
    {NoteSummary::Origin::aiApp, "aiApp"},
    {NoteSummary::Origin::file, "file"},
};

} // namespace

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
    return text::canonicallyEqual(a.markdown, b.markdown) &&
           text::canonicallyEqual(a.writtenBy, b.writtenBy) && a.writtenAt == b.writtenAt &&
           a.origin == b.origin;
}

std::string_view rawValue(NoteSummary::Origin origin) {
    for (const auto& [candidate, name] : originNames) {
        if (candidate == origin) {
            return name;
        }
    }
    return {};
}

template <>
std::optional<NoteSummary::Origin> fromRawValue<NoteSummary::Origin>(std::string_view text) {
    for (const auto& [origin, name] : originNames) {
        if (name == text) {
            return origin;
        }
    }
    return std::nullopt;
}

void encode(JSONEncoder& encoder, NoteSummary::Origin origin) {
    encoder.rawValue(origin, originNames);
}

void decode(const JSONDecoder& decoder, NoteSummary::Origin& origin) {
    decoder.rawValue(origin, originNames);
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
    return vell::notes_detail::RecordHasher{}
        .addText(summary.markdown)
        .addText(summary.writtenBy)
        .addValue(summary.writtenAt)
        .addOptionalValue(summary.origin)
        .value();
}
