#include "VellCore/Records/DictionaryReplacement.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Records/RecordHashing.hpp"

namespace vell {

bool operator==(const DictionaryReplacement& a, const DictionaryReplacement& b) {
    return text::canonicallyEqual(a.original, b.original) &&
           text::canonicallyEqual(a.replacement, b.replacement) && a.termID == b.termID;
}

void encode(JSONEncoder& encoder, const DictionaryReplacement& replacement) {
    encoder.field("original", replacement.original);
    encoder.field("replacement", replacement.replacement);
    encoder.field("termID", replacement.termID);
}

void decode(const JSONDecoder& decoder, DictionaryReplacement& replacement) {
    decoder.field("original", replacement.original);
    decoder.field("replacement", replacement.replacement);
    decoder.field("termID", replacement.termID);
}

} // namespace vell

std::size_t std::hash<vell::DictionaryReplacement>::operator()(
    const vell::DictionaryReplacement& replacement) const noexcept {
    return vell::records_detail::ValueHasher()
        .text(replacement.original)
        .text(replacement.replacement)
        .value(replacement.termID)
        .result();
}
