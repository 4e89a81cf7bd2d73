#include "VellCore/Models/DiarizationModelDescriptor.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"

namespace vell {

void encode(JSONEncoder& encoder, const DiarizationModelDescriptor& d) {
    encoder.field("id", d.id);
    encoder.field("displayName", d.displayName);
    encoder.field("detail", d.detail);
    encoder.field("runtime", d.runtime);
    encoder.field("maximumSpeakers", d.maximumSpeakers);
    encoder.field("isStreaming", d.isStreaming);
    encoder.field("approximateDownloadBytes", d.approximateDownloadBytes);
    encoder.field("speedRating", d.speedRating);
    encoder.field("accuracyRating", d.accuracyRating);
    encoder.field("isRecommended", d.isRecommended);
}

void decode(const JSONDecoder& decoder, DiarizationModelDescriptor& d) {
    decoder.field("id", d.id);
    decoder.field("displayName", d.displayName);
    decoder.field("detail", d.detail);
    decoder.field("runtime", d.runtime);
    decoder.field("maximumSpeakers", d.maximumSpeakers);
    decoder.field("isStreaming", d.isStreaming);
    decoder.field("approximateDownloadBytes", d.approximateDownloadBytes);
    decoder.field("speedRating", d.speedRating);
    decoder.field("accuracyRating", d.accuracyRating);
    decoder.field("isRecommended", d.isRecommended);
}

} // namespace vell

std::size_t std::hash<vell::DiarizationModelDescriptor>::operator()(
    const vell::DiarizationModelDescriptor& d) const noexcept {
    return vell::catalog_detail::hashAll(
        d.id, d.displayName, d.detail, d.runtime, d.maximumSpeakers, d.isStreaming,
        d.approximateDownloadBytes, d.speedRating, d.accuracyRating, d.isRecommended);
}
