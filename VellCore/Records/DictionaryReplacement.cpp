#include "VellCore/Records/DictionaryReplacement.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {

bool operator==(const DictionaryReplacement& a, const DictionaryReplacement& b) {
    return equalValues(a.original, b.original) && equalValues(a.replacement, b.replacement) &&
           a.termID == b.termID;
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
    return vell::hashValues(replacement.original, replacement.replacement, replacement.termID);
}
