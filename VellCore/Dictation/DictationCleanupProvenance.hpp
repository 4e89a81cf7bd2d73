#pragma once

// How the clean-up step treated one dictation; kept with the dictation in history.
// A plain value.

#include "VellCore/Dictation/DictationStyle.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

enum class DictationCleanupOutcome {
    applied,          // the cleaned text replaced the transcript
    modelUnavailable, // the clean-up model was not available
    generationFailed, // preparing or running the clean-up model failed
    outputRejected,   // the model's output was rejected by a check
};

template <> struct RawValues<DictationCleanupOutcome> {
    static constexpr std::pair<DictationCleanupOutcome, std::string_view> table[] = {
        {DictationCleanupOutcome::applied, "applied"},
        {DictationCleanupOutcome::modelUnavailable, "modelUnavailable"},
        {DictationCleanupOutcome::generationFailed, "generationFailed"},
        {DictationCleanupOutcome::outputRejected, "outputRejected"},
    };
};

// True for every outcome but `applied`.
inline bool usedOriginalTranscript(DictationCleanupOutcome outcome) {
    return outcome != DictationCleanupOutcome::applied;
}

struct DictationCleanupProvenance {
    // The style the step applied or attempted.
    DictationStyle style = DictationStyle::none;
    // The structure and context of the request.
    DictationStructure structure = DictationStructure::prose;
    DictationContext context = DictationContext::general;
    // The clean-up model, its revision and the version of the engine's adapter.
    std::string modelID;
    std::string modelRevision;
    std::string adapterVersion;
    DictationCleanupOutcome outcome = DictationCleanupOutcome::applied;
    // Seconds the clean-up step took.
    double processingDuration = 0;

    friend bool operator==(const DictationCleanupProvenance& a,
                           const DictationCleanupProvenance& b);
};

// Keys are the field names; all eight written and all eight required, no defaults.
void encode(JSONEncoder& encoder, const DictationCleanupProvenance& provenance);
void decode(const JSONDecoder& decoder, DictationCleanupProvenance& provenance);

} // namespace vell

template <> struct std::hash<vell::DictationCleanupProvenance> {
    std::size_t operator()(const vell::DictationCleanupProvenance& provenance) const noexcept;
};
