#include "VellCore/Dictation/DictionarySnapshot.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {

DictionarySnapshot DictionarySnapshot::empty() {
    return DictionarySnapshot{"empty", {}};
}

bool operator==(const DictionarySnapshot& a, const DictionarySnapshot& b) {
    return equalValues(a.revision, b.revision) && a.terms == b.terms;
}

void encode(JSONEncoder& encoder, const DictionarySnapshot& snapshot) {
    encoder.field("revision", snapshot.revision);
    encoder.field("terms", snapshot.terms);
}

void decode(const JSONDecoder& decoder, DictionarySnapshot& snapshot) {
    decoder.field("revision", snapshot.revision);
    decoder.field("terms", snapshot.terms);
}

} // namespace vell

std::size_t std::hash<vell::DictionarySnapshot>::operator()(
    const vell::DictionarySnapshot& snapshot) const noexcept {
    return vell::hashValues(snapshot.revision, snapshot.terms);
}
