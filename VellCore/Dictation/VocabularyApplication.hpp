#pragma once

// What the user's vocabulary did in one transcription: the session's plan, the outcome, the
// terms involved, timings and the replacements of acoustic rescoring. Held by transcripts and
// dictation records. Plain values.

#include "VellCore/Dictation/VocabularyPlan.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

enum class VocabularyApplicationState {
    notRequested,   // no vocabulary was requested (assistance off)
    noTerms,        // requested, but the input held no usable term
    applied,        // the vocabulary changed the transcript
    assistanceUsed, // term scores took part in decoding; the effect is not measured
    noChange,       // the assistance ran and left the transcript unchanged
    failed,         // the assistance could not run or stopped; transcription went on without it
};

template <> struct RawValues<VocabularyApplicationState> {
    static constexpr std::pair<VocabularyApplicationState, std::string_view> table[] = {
        {VocabularyApplicationState::notRequested, "notRequested"},
        {VocabularyApplicationState::noTerms, "noTerms"},
        {VocabularyApplicationState::applied, "applied"},
        {VocabularyApplicationState::assistanceUsed, "assistanceUsed"},
        {VocabularyApplicationState::noChange, "noChange"},
        {VocabularyApplicationState::failed, "failed"},
    };
};

inline constexpr std::array<VocabularyApplicationState, 6> allVocabularyApplicationStates = {
    VocabularyApplicationState::notRequested, VocabularyApplicationState::noTerms,
    VocabularyApplicationState::applied,      VocabularyApplicationState::assistanceUsed,
    VocabularyApplicationState::noChange,     VocabularyApplicationState::failed};

// Seconds spent on vocabulary during one transcription.
struct VocabularyTiming {
    double preparationDuration = 0;
    double inferenceDuration = 0;
    double rescoringDuration = 0;

    // The three added in field order.
    double totalDuration() const {
        return preparationDuration + inferenceDuration + rescoringDuration;
    }
    friend bool operator==(const VocabularyTiming&, const VocabularyTiming&) = default;
};

// All three keys required.
void encode(JSONEncoder& encoder, const VocabularyTiming& timing);
void decode(const JSONDecoder& decoder, VocabularyTiming& timing);

// One replacement made by acoustic rescoring.
struct AcousticVocabularyReplacement {
    // The recognised text that was replaced.
    std::string original;
    // The dictionary spelling put in its place.
    std::string replacement;

    friend bool operator==(const AcousticVocabularyReplacement& a,
                           const AcousticVocabularyReplacement& b);
};

// {"original", "replacement"}: both required.
void encode(JSONEncoder& encoder, const AcousticVocabularyReplacement& replacement);
void decode(const JSONDecoder& decoder, AcousticVocabularyReplacement& replacement);

struct VocabularyApplication {
    // The plan of the session that transcribed.
    VocabularyPlan plan;
    VocabularyApplicationState state = VocabularyApplicationState::notRequested;
    // The term spellings the session applied.
    std::vector<std::string> appliedTerms;
    // The terms the mechanism matched in this audio, when it reports matches.
    std::optional<std::vector<std::string>> matchedTerms;
    VocabularyTiming timing;
    // Explanation of the outcome (why assistance failed or was skipped).
    std::optional<std::string> message;
    // The extra model that failed, when the failure lies with one.
    std::optional<std::string> failedResourceModelID;
    // The replacements of acoustic rescoring, in transcript order (an empty list is kept
    // apart from an absent one).
    std::optional<std::vector<AcousticVocabularyReplacement>> acousticReplacements;

    friend bool operator==(const VocabularyApplication& a, const VocabularyApplication& b);
};

// "plan", "state", "appliedTerms" and "timing" required; "matchedTerms", "message",
// "failedResourceModelID" and "acousticReplacements" written only when present, missing or
// null reads as absent.
void encode(JSONEncoder& encoder, const VocabularyApplication& application);
void decode(const JSONDecoder& decoder, VocabularyApplication& application);

} // namespace vell

template <> struct std::hash<vell::VocabularyTiming> {
    std::size_t operator()(const vell::VocabularyTiming& timing) const noexcept;
};
template <> struct std::hash<vell::AcousticVocabularyReplacement> {
    std::size_t operator()(const vell::AcousticVocabularyReplacement& replacement) const noexcept;
};
template <> struct std::hash<vell::VocabularyApplication> {
    std::size_t operator()(const vell::VocabularyApplication& application) const noexcept;
};
