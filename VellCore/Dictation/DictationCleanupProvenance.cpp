#include "VellCore/Dictation/DictationCleanupProvenance.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {
namespace {
using O = DictationCleanupOutcome;
} // namespace

bool operator==(const DictationCleanupProvenance& a, const DictationCleanupProvenance& b) {
    return a.style == b.style && a.structure == b.structure && a.context == b.context &&
           equalValues(a.modelID, b.modelID) && equalValues(a.modelRevision, b.modelRevision) &&
           equalValues(a.adapterVersion, b.adapterVersion) && a.outcome == b.outcome &&
           a.processingDuration == b.processingDuration;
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
    return vell::hashValues(provenance.style, provenance.structure, provenance.context,
                            provenance.modelID, provenance.modelRevision, provenance.adapterVersion,
                            provenance.outcome, provenance.processingDuration);
}
