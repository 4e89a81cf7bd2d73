#include "VellCore/Dictation/VocabularyInputRecord.hpp"

#include "VellCore/Dictation/VocabularyInputSnapshot.hpp"
#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {

VocabularyInputRecord VocabularyInputRecord::of(const VocabularyInputSnapshot& snapshot,
                                                std::int64_t screenTermLimit,
                                                std::int64_t applicationTermLimit) {
    VocabularyInputRecord record;
    record.savedTerms.reserve(snapshot.savedDictionary().terms.size());
    for (const auto& term : snapshot.savedDictionary().terms) {
        record.savedTerms.push_back(term.canonical);
    }
    // Only the admitted spellings matter here, so the time stamp of the composed terms does not.
    auto sources = snapshot.composedSources(screenTermLimit, applicationTermLimit, Date());
    record.screenTerms = std::move(sources.screen);
    record.applicationTerms = std::move(sources.application);
    return record;
}

bool operator==(const VocabularyInputRecord& a, const VocabularyInputRecord& b) {
    return equalValues(a.savedTerms, b.savedTerms) && equalValues(a.screenTerms, b.screenTerms) &&
           equalValues(a.applicationTerms, b.applicationTerms);
}

void encode(JSONEncoder& encoder, const VocabularyInputRecord& record) {
    encoder.field("savedTerms", record.savedTerms);
    encoder.field("screenTerms", record.screenTerms);
    encoder.field("applicationTerms", record.applicationTerms);
}

void decode(const JSONDecoder& decoder, VocabularyInputRecord& record) {
    decoder.field("savedTerms", record.savedTerms);
    decoder.field("screenTerms", record.screenTerms);
    decoder.fieldOr("applicationTerms", record.applicationTerms, {});
}

} // namespace vell

std::size_t std::hash<vell::VocabularyInputRecord>::operator()(
    const vell::VocabularyInputRecord& record) const noexcept {
    return vell::hashValues(record.savedTerms, record.screenTerms, record.applicationTerms);
}
