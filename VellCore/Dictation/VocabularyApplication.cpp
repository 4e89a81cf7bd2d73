#include "VellCore/Dictation/VocabularyApplication.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Records/RawValueTable.hpp"
#include "VellCore/Records/RecordHashing.hpp"

namespace vell {
namespace {
using S = VocabularyApplicationState;
constexpr std::pair<S, std::string_view> stateNames[] = {
    {S::notRequested, "notRequested"}, {S::noTerms, "noTerms"},
    {S::applied, "applied"},           {S::assistanceUsed, "assistanceUsed"},
    {S::noChange, "noChange"},         {S::failed, "failed"},
};
} // namespace

std::string_view rawValue(VocabularyApplicationState state) {
    return records_detail::rawValueIn(stateNames, state);
}

template <>
std::optional<VocabularyApplicationState>
fromRawValue<VocabularyApplicationState>(std::string_view text) {
    return records_detail::valueIn(stateNames, text);
}

void encode(JSONEncoder& encoder, VocabularyApplicationState state) {
    encoder.rawValue(state, stateNames);
}
void decode(const JSONDecoder& decoder, VocabularyApplicationState& state) {
    decoder.rawValue(state, stateNames);
}

void encode(JSONEncoder& encoder, const VocabularyTiming& timing) {
    encoder.field("preparationDuration", timing.preparationDuration);
    encoder.field("inferenceDuration", timing.inferenceDuration);
    encoder.field("rescoringDuration", timing.rescoringDuration);
}
void decode(const JSONDecoder& decoder, VocabularyTiming& timing) {
    decoder.field("preparationDuration", timing.preparationDuration);
    decoder.field("inferenceDuration", timing.inferenceDuration);
    decoder.field("rescoringDuration", timing.rescoringDuration);
}

bool operator==(const AcousticVocabularyReplacement& a, const AcousticVocabularyReplacement& b) {
    return text::canonicallyEqual(a.original, b.original) &&
           text::canonicallyEqual(a.replacement, b.replacement);
}

void encode(JSONEncoder& encoder, const AcousticVocabularyReplacement& replacement) {
    encoder.field("original", replacement.original);
    encoder.field("replacement", replacement.replacement);
}
void decode(const JSONDecoder& decoder, AcousticVocabularyReplacement& replacement) {
    decoder.field("original", replacement.original);
    decoder.field("replacement", replacement.replacement);
}

bool operator==(const VocabularyApplication& a, const VocabularyApplication& b) {
    return a.plan == b.plan && a.state == b.state &&
           records_detail::textsEqual(a.appliedTerms, b.appliedTerms) &&
           records_detail::textsEqual(a.matchedTerms, b.matchedTerms) && a.timing == b.timing &&
           records_detail::textsEqual(a.message, b.message) &&
           records_detail::textsEqual(a.failedResourceModelID, b.failedResourceModelID) &&
           a.acousticReplacements == b.acousticReplacements;
}

void encode(JSONEncoder& encoder, const VocabularyApplication& application) {
    encoder.field("plan", application.plan);
    encoder.field("state", application.state);
    encoder.field("appliedTerms", application.appliedTerms);
    encoder.field("matchedTerms", application.matchedTerms);
    encoder.field("timing", application.timing);
    encoder.field("message", application.message);
    encoder.field("failedResourceModelID", application.failedResourceModelID);
    encoder.field("acousticReplacements", application.acousticReplacements);
}

void decode(const JSONDecoder& decoder, VocabularyApplication& application) {
    decoder.field("plan", application.plan);
    decoder.field("state", application.state);
    decoder.field("appliedTerms", application.appliedTerms);
    decoder.field("matchedTerms", application.matchedTerms);
    decoder.field("timing", application.timing);
    decoder.field("message", application.message);
    decoder.field("failedResourceModelID", application.failedResourceModelID);
    decoder.field("acousticReplacements", application.acousticReplacements);
}

} // namespace vell

std::size_t std::hash<vell::VocabularyTiming>::operator()(
    const vell::VocabularyTiming& timing) const noexcept {
    return vell::records_detail::ValueHasher()
        .real(timing.preparationDuration)
        .real(timing.inferenceDuration)
        .real(timing.rescoringDuration)
        .result();
}

std::size_t std::hash<vell::AcousticVocabularyReplacement>::operator()(
    const vell::AcousticVocabularyReplacement& replacement) const noexcept {
    return vell::records_detail::ValueHasher()
        .text(replacement.original)
        .text(replacement.replacement)
        .result();
}

std::size_t std::hash<vell::VocabularyApplication>::operator()(
    const vell::VocabularyApplication& application) const noexcept {
    vell::records_detail::ValueHasher hasher;
    hasher.value(application.plan)
        .value(application.state)
        .list(application.appliedTerms)
        .optional(application.matchedTerms)
        .value(application.timing)
        .optional(application.message)
        .optional(application.failedResourceModelID)
        .optional(application.acousticReplacements);
    return hasher.result();
}
