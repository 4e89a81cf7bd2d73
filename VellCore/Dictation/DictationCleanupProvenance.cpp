#include "VellCore/Dictation/DictationCleanupProvenance.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Records/RawValueTable.hpp"
#include "VellCore/Records/RecordHashing.hpp"

namespace vell {
namespace {
using O = DictationCleanupOutcome;
constexpr std::pair<O, std::string_view> outcomeNames[] = {
    {O::applied, "applied"},
    {O::modelUnavailable, "modelUnavailable"},
    {O::generationFailed, "generationFailed"},
    {O::outputRejected, "outputRejected"},
};
} // namespace

std::string_view rawValue(DictationCleanupOutcome outcome) {
    return records_detail::rawValueIn(outcomeNames, outcome);
}

template <>
std::optional<DictationCleanupOutcome> fromRawValue<DictationCleanupOutcome>(std::string_view text) {
    return records_detail::valueIn(outcomeNames, text);
}

void encode(JSONEncoder& encoder, DictationCleanupOutcome outcome) {
    encoder.rawValue(outcome, outcomeNames);
}
void decode(const JSONDecoder& decoder, DictationCleanupOutcome& outcome) {
    decoder.rawValue(outcome, outcomeNames);
}

bool operator==(const DictationCleanupProvenance& a, const DictationCleanupProvenance& b) {
    return a.style == b.style && a.structure == b.structure && a.context == b.context &&
           text::canonicallyEqual(a.modelID, b.modelID) &&
           text::canonicallyEqual(a.modelRevision, b.modelRevision) &&
           text::canonicallyEqual(a.adapterVersion, b.adapterVersion) &&
           a.outcome == b.outcome && a.processingDuration == b.processingDuration;
}

void encode(JSONEncoder& encoder, const DictationCleanupProvenance& provenance) {
    encoder.field("style", provenance.style);
    encoder.field("structure", provenance.structure);
    encoder.field("context", provenance.context);
    encoder.field("modelID", provenance.modelID);
    encoder.field("modelRevision", provenance.modelRevision);
    encoder.field("adapterVersion", provenance.adapterVersion);
    encoder.field("outcome", provenance.outcome);
    encoder.field("processingDuration", provenance.processingDuration);
}

void decode(const JSONDecoder& decoder, DictationCleanupProvenance& provenance) {
    decoder.field("style", provenance.style);
    decoder.field("structure", provenance.structure);
    decoder.field("context", provenance.context);
    decoder.field("modelID", provenance.modelID);
    decoder.field("modelRevision", provenance.modelRevision);
    decoder.field("adapterVersion", provenance.adapterVersion);
    decoder.field("outcome", provenance.outcome);
    decoder.field("processingDuration", provenance.processingDuration);
}

} // namespace vell

std::size_t std::hash<vell::DictationCleanupProvenance>::operator()(
    const vell::DictationCleanupProvenance& provenance) const noexcept {
    return vell::records_detail::ValueHasher()
        .value(provenance.style)
        .value(provenance.structure)
        .value(provenance.context)
        .text(provenance.modelID)
        .text(provenance.modelRevision)
        .text(provenance.adapterVersion)
        .value(provenance.outcome)
        .real(provenance.processingDuration)
        .result();
}
