#include "VellCore/Records/DictionaryTerm.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Collation.hpp"

#include <algorithm>

namespace vell {

std::vector<DictionaryTerm> DictionaryTerm::displayOrder(const std::vector<DictionaryTerm>& terms,
                                                         const text::Locale& locale) {
    std::vector<DictionaryTerm> sorted = terms;
    std::stable_sort(
        sorted.begin(), sorted.end(), [&locale](const DictionaryTerm& a, const DictionaryTerm& b) {
            return text::localizedCaseInsensitiveCompare(a.canonical, b.canonical, locale) < 0;
        });
    return sorted;
}

std::vector<DictionaryTerm> DictionaryTerm::displayOrder(const std::vector<DictionaryTerm>& terms) {
    return displayOrder(terms, text::Locale::current());
}

bool operator==(const DictionaryTerm& a, const DictionaryTerm& b) {
    return a.id == b.id && equalValues(a.canonical, b.canonical) && a.createdAt == b.createdAt &&
           a.updatedAt == b.updatedAt;
}

void encode(JSONEncoder& encoder, const DictionaryTerm& term) {
    encoder.field("id", term.id);
    encoder.field("canonical", term.canonical);
    encoder.field("createdAt", term.createdAt);
    encoder.field("updatedAt", term.updatedAt);
}

void decode(const JSONDecoder& decoder, DictionaryTerm& term) {
    decoder.field("id", term.id);
    decoder.field("canonical", term.canonical);
    decoder.field("createdAt", term.createdAt);
    decoder.field("updatedAt", term.updatedAt);
}

} // namespace vell

std::size_t
std::hash<vell::DictionaryTerm>::operator()(const vell::DictionaryTerm& term) const noexcept {
    return vell::hashValues(term.id, term.canonical, term.createdAt, term.updatedAt);
}
