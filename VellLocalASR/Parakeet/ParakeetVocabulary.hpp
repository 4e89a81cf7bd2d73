#pragma once

// The prepared material of the two vocabulary roads of the Parakeet engine, the key both of its
// caches use, and the pure steps of preparation: the order terms are prepared in, the boost
// scales of down-weighted terms and the phrase list of the decoder road.

#include "VellCore/Dictation/DictionaryStrength.hpp"
#include "VellCore/Dictation/VocabularyInputSnapshot.hpp"
#include "VellCore/Records/DictionaryTerm.hpp"
#include "VellLocalASR/CTC/AuxiliaryCTCInference.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngine.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vell {

// The auxiliary resources shared by every session of one engine.
struct AuxiliaryVocabularyBase {
    std::filesystem::path directory;
    std::shared_ptr<platform::CTCTokenizer> tokenizer;
    std::shared_ptr<platform::KeywordSpotter> spotter;
    AuxiliaryCTCInference inference;
};

// One term list prepared for the auxiliary road.
struct PreparedAuxiliaryVocabulary {
    AuxiliaryCTCInference inference;
    std::shared_ptr<platform::VocabularyRescorer> rescorer;
    // Canonical texts, in preparation order.
    std::vector<std::string> terms;
    // Strength / 100 × 6: 0 to 6.
    float contextBiasWeight = 0;
    // Down-weighted terms with their smallest weight.
    std::map<std::string, float> boostScales;
};

// What a session carries: one of the two roads' prepared vocabularies.
using PreparedVocabulary = std::variant<std::shared_ptr<const PreparedAuxiliaryVocabulary>,
                                        std::shared_ptr<platform::PhraseBoostingContext>>;

// The key of both caches: the exact term list after sorting, with its weights, the saved
// dictionary's revision and the strength.
struct VocabularyCacheKey {
    std::string revision;
    std::vector<DictionaryTerm> terms;
    std::vector<float> weights;
    DictionaryStrength strength;

    friend bool operator==(const VocabularyCacheKey&, const VocabularyCacheKey&) = default;
};

// A cache that remembers insertion order and evicts from its front: before an insertion, while
// it holds `capacity` or more entries, the key at the front of the order is removed from both.
// A hit does not move its key. The same key may be listed twice after overlapping insertions;
// removing one that is gone already is harmless.
template <class Value> class InsertionOrderCache {
public:
    explicit InsertionOrderCache(std::size_t capacity) : capacity_(capacity) {}

    const Value* find(const VocabularyCacheKey& key) const {
        for (const auto& [stored, value] : entries_) {
            if (stored == key) {
                return &value;
            }
        }
        return nullptr;
    }

    void insert(VocabularyCacheKey key, Value value) {
        if (entries_.size() >= capacity_ && !order_.empty()) {
            const VocabularyCacheKey evicted = order_.front();
            order_.erase(order_.begin());
            std::erase_if(entries_, [&](const auto& entry) { return entry.first == evicted; });
        }
        std::erase_if(entries_, [&](const auto& entry) { return entry.first == key; });
        entries_.emplace_back(key, std::move(value));
        order_.push_back(std::move(key));
    }

    void clear() {
        entries_.clear();
        order_.clear();
    }
    std::size_t size() const { return entries_.size(); }
    const std::vector<VocabularyCacheKey>& order() const { return order_; }

private:
    std::size_t capacity_;
    std::vector<std::pair<VocabularyCacheKey, Value>> entries_;
    std::vector<VocabularyCacheKey> order_;
};

namespace ParakeetVocabulary {

inline constexpr std::size_t auxiliaryCacheCapacity = 8;
// The decoder-road cache keeps only the latest context.
inline constexpr std::size_t turboBiasCacheCapacity = 1;

// A stable sort by canonical text under the localized standard comparison (case-insensitive,
// digit runs by value), so one dictionary in any order gives one key.
std::vector<WeightedVocabularyTerm> sortedForPreparation(std::vector<WeightedVocabularyTerm> terms);
VocabularyCacheKey cacheKey(const std::string& revision,
                            const std::vector<WeightedVocabularyTerm>& sorted,
                            DictionaryStrength strength);
// Terms weighted below 1, by canonical text, with their smallest weight.
std::map<std::string, float> auxiliaryBoostScales(const std::vector<WeightedVocabularyTerm>& terms);

struct TurboBiasPhrases {
    std::vector<std::string> phrases;
    // Absent when every weight is 1.
    std::optional<std::vector<float>> weights;
};
TurboBiasPhrases turboBiasPhrases(const std::vector<WeightedVocabularyTerm>& terms);

// Strength / 100 × 6, in Float.
float contextBiasWeight(DictionaryStrength strength);
// The decoder road's settings: alpha is strength / 100 × 2.
platform::PhraseBoostingSettings phraseBoostingSettings(DictionaryStrength strength);

} // namespace ParakeetVocabulary

} // namespace vell
