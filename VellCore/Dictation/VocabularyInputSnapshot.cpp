#include "VellCore/Dictation/VocabularyInputSnapshot.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <algorithm>

namespace vell {
namespace {

std::vector<EphemeralVocabularyTerm> sortedByRank(std::vector<EphemeralVocabularyTerm> terms) {
    std::stable_sort(terms.begin(), terms.end(),
                     [](const auto& a, const auto& b) { return a.rank < b.rank; });
    return terms;
}

void admit(const std::vector<EphemeralVocabularyTerm>& candidates, std::int64_t cap, Date now,
           std::unordered_set<std::string>& seen, std::vector<DictionaryTerm>& terms,
           std::vector<std::string>& admitted) {
    std::int64_t count = 0;
    for (const auto& candidate : candidates) {
        if (count >= cap) {
            break;
        }
        std::string key = VocabularyInputSnapshot::key(candidate.canonical);
        if (key.empty() || !seen.insert(std::move(key)).second) {
            continue; // skipped terms do not use the cap
        }
        terms.push_back(DictionaryTerm{UUID::random(), candidate.canonical, now, now});
        admitted.push_back(candidate.canonical);
        ++count;
    }
}

} // namespace

bool operator==(const EphemeralVocabularyTerm& a, const EphemeralVocabularyTerm& b) {
    return equalValues(a.canonical, b.canonical) && a.rank == b.rank;
}

bool operator==(const WeightedVocabularyTerm& a, const WeightedVocabularyTerm& b) {
    return a.term == b.term && a.weight == b.weight;
}

VocabularyInputSnapshot::VocabularyInputSnapshot(
    DictionarySnapshot savedDictionary, std::vector<EphemeralVocabularyTerm> screenTerms,
    ScreenContextState screenContextState, std::vector<EphemeralVocabularyTerm> applicationTerms)
    : savedDictionary_(std::move(savedDictionary)),
      screenTerms_(sortedByRank(std::move(screenTerms))), screenContextState_(screenContextState),
      applicationTerms_(sortedByRank(std::move(applicationTerms))) {}

VocabularyInputSnapshot
VocabularyInputSnapshot::savedDictionaryOnly(DictionarySnapshot dictionary) {
    return VocabularyInputSnapshot(std::move(dictionary), {}, ScreenContextState::disabled, {});
}

std::string VocabularyInputSnapshot::key(std::string_view spelling) {
    const std::string composed = text::toNFKC(spelling);
    std::string joined;
    for (const auto word : text::splitWords(composed)) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += word;
    }
    return text::lowercased(joined);
}

std::int64_t VocabularyInputSnapshot::requestedTermCount() const {
    return static_cast<std::int64_t>(savedDictionary_.terms.size() + screenTerms_.size() +
                                     applicationTerms_.size());
}

ComposedVocabularySources
VocabularyInputSnapshot::composedSources(std::int64_t maximumScreenTerms,
                                         std::int64_t maximumApplicationTerms, Date now) const {
    ComposedVocabularySources result;
    result.terms = savedDictionary_.terms;
    std::unordered_set<std::string> seen;
    for (const auto& term : savedDictionary_.terms) {
        seen.insert(key(term.canonical));
    }
    admit(applicationTerms_, maximumApplicationTerms, now, seen, result.terms, result.application);
    admit(screenTerms_, maximumScreenTerms, now, seen, result.terms, result.screen);
    return result;
}

std::vector<DictionaryTerm>
VocabularyInputSnapshot::composedTerms(std::int64_t maximumScreenTerms,
                                       std::int64_t maximumApplicationTerms, Date now) const {
    return composedSources(maximumScreenTerms, maximumApplicationTerms, now).terms;
}

std::vector<WeightedVocabularyTerm>
VocabularyInputSnapshot::composedWeightedTerms(std::int64_t maximumScreenTerms,
                                               std::int64_t maximumApplicationTerms,
                                               float screenScale, Date now) const {
    ComposedVocabularySources sources =
        composedSources(maximumScreenTerms, maximumApplicationTerms, now);
    const std::size_t firstScreen = sources.terms.size() - sources.screen.size();
    std::vector<WeightedVocabularyTerm> weighted;
    weighted.reserve(sources.terms.size());
    for (std::size_t i = 0; i < sources.terms.size(); ++i) {
        weighted.push_back({std::move(sources.terms[i]), i < firstScreen ? 1.0f : screenScale});
    }
    return weighted;
}

std::unordered_set<std::string> VocabularyInputSnapshot::ephemeralCanonicalKeys() const {
    std::unordered_set<std::string> keys;
    for (const auto& term : applicationTerms_) {
        keys.insert(key(term.canonical));
    }
    for (const auto& term : screenTerms_) {
        keys.insert(key(term.canonical));
    }
    return keys;
}

} // namespace vell

std::size_t std::hash<vell::EphemeralVocabularyTerm>::operator()(
    const vell::EphemeralVocabularyTerm& term) const noexcept {
    return vell::hashValues(term.canonical, term.rank);
}

std::size_t std::hash<vell::WeightedVocabularyTerm>::operator()(
    const vell::WeightedVocabularyTerm& term) const noexcept {
    return vell::hashValues(term.term, static_cast<double>(term.weight));
}
