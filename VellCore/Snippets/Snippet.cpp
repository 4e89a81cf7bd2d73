#include "VellCore/Snippets/Snippet.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Records/RecordHashing.hpp"
#include "VellCore/Text/Normalization.hpp"

namespace vell {

Snippet Snippet::make(UUID id, std::string trigger, std::string expansion, Date createdAt,
                      std::optional<Date> updatedAt) {
    return Snippet{id, std::move(trigger), std::move(expansion), createdAt,
                   updatedAt.value_or(createdAt)};
}

bool operator==(const Snippet& a, const Snippet& b) {
    return a.id == b.id && text::canonicallyEqual(a.trigger, b.trigger) &&
           text::canonicallyEqual(a.expansion, b.expansion) && a.createdAt == b.createdAt &&
           a.updatedAt == b.updatedAt;
}

void encode(JSONEncoder& encoder, const Snippet& snippet) {
    encoder.field("id", snippet.id);
    encoder.field("trigger", snippet.trigger);
    encoder.field("expansion", snippet.expansion);
    encoder.field("createdAt", snippet.createdAt);
    encoder.field("updatedAt", snippet.updatedAt);
}

void decode(const JSONDecoder& decoder, Snippet& snippet) {
    decoder.field("id", snippet.id);
    decoder.field("trigger", snippet.trigger);
    decoder.field("expansion", snippet.expansion);
    decoder.field("createdAt", snippet.createdAt);
    decoder.field("updatedAt", snippet.updatedAt);
}

} // namespace vell

std::size_t std::hash<vell::Snippet>::operator()(const vell::Snippet& snippet) const noexcept {
    return vell::records_detail::ValueHasher()
        .value(snippet.id)
        .text(snippet.trigger)
        .text(snippet.expansion)
        .value(snippet.createdAt)
        .value(snippet.updatedAt)
        .result();
}
