#pragma once

// How one recognition session applies vocabulary, as the engine decided when it prepared the
// session. Persisted inside execution plans, vocabulary applications and live-meeting
// snapshots. A plain value.

#include "VellCore/Dictation/DictionaryStrength.hpp"
#include "VellCore/Dictation/VocabularyInputRecord.hpp"
#include "VellCore/Dictation/VocabularyMechanism.hpp"
#include "VellCore/Dictation/VocabularyPolicy.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vell {

struct VocabularyPlan {
    // The recognition model of the session.
    std::string modelID;
    // `revision` of the dictionary snapshot the session was prepared with.
    std::string dictionaryRevision;
    // Number of vocabulary terms behind the plan, as the engine counts them.
    std::int64_t termCount = 0;
    VocabularyPolicy policy = VocabularyPolicy::disabled;
    // The strength the session was prepared with, when the engine records one.
    std::optional<DictionaryStrength> dictionaryStrength;
    // The mechanism in effect; `none` when no model vocabulary applies.
    VocabularyMechanism mechanism = VocabularyMechanism::none;
    VocabularyEncoderReuse encoderReuse = VocabularyEncoderReuse::none;
    // The extra model the selected strategy uses, when it uses one.
    std::optional<std::string> resourceModelID;
    // The engine's explanation of the decision.
    std::string reason;
    // Seconds spent preparing the vocabulary for the session.
    double preparationDuration = 0;
    // The spellings the session used.
    std::optional<VocabularyInputRecord> inputTerms;

    bool usesModelVocabulary() const { return mechanism != VocabularyMechanism::none; }

    friend bool operator==(const VocabularyPlan& a, const VocabularyPlan& b);
};

// Keys are the field names; "dictionaryStrength", "resourceModelID" and "inputTerms" are
// written only when present and may be missing; every other key is required.
void encode(JSONEncoder& encoder, const VocabularyPlan& plan);
void decode(const JSONDecoder& decoder, VocabularyPlan& plan);

} // namespace vell

template <> struct std::hash<vell::VocabularyPlan> {
    std::size_t operator()(const vell::VocabularyPlan& plan) const noexcept;
};
