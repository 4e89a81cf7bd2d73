#include "VellLocalASR/Parakeet/ParakeetVocabulary.hpp"

#include "VellCore/Text/Collation.hpp"

namespace vell::ParakeetVocabulary {

std::vector<WeightedVocabularyTerm>
sortedForPreparation(std::vector<WeightedVocabularyTerm> terms) {
    std::stable_sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) {
        return text::localizedStandardCompare(a.term.canonical, b.term.canonical,
                                              text::Locale::current()) < 0;
    });
    return terms;
}

VocabularyCacheKey cacheKey(const std::string& revision,
                            const std::vector<WeightedVocabularyTerm>& sorted,
                            DictionaryStrength strength) {
    VocabularyCacheKey key{revision, {}, {}, strength};
    for (const auto& weighted : sorted) {
        key.terms.push_back(weighted.term);
        key.weights.push_back(weighted.weight);
    }
    return key;
}

std::map<std::string, float>
auxiliaryBoostScales(const std::vector<WeightedVocabularyTerm>& terms) {
    std::map<std::string, float> scales;
    for (const auto& weighted : terms) {
        if (!(weighted.weight < 1.0F)) {
            continue;
        }
        auto [entry, inserted] = scales.emplace(weighted.term.canonical, weighted.weight);
        if (!inserted) {
            entry->second = std::min(entry->second, weighted.weight);
        }
    }
    return scales;
}

TurboBiasPhrases turboBiasPhrases(const std::vector<WeightedVocabularyTerm>& terms) {
    TurboBiasPhrases result;
    std::vector<float> weights;
    bool allOne = true;
    for (const auto& weighted : terms) {
        result.phrases.push_back(weighted.term.canonical);
        weights.push_back(weighted.weight);
        allOne = allOne && weighted.weight == 1.0F;
    }
    if (!allOne) {
        result.weights = std::move(weights);
    }
    return result;
}

float contextBiasWeight(DictionaryStrength strength) {
    return static_cast<float>(strength.value()) / 100.0F * 6.0F;
}

platform::PhraseBoostingSettings phraseBoostingSettings(DictionaryStrength strength) {
    platform::PhraseBoostingSettings settings;
    settings.alpha = static_cast<float>(strength.value()) / 100.0F * 2.0F;
    return settings;
}

} // namespace vell::ParakeetVocabulary
