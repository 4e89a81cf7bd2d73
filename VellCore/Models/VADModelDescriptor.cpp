#include "VellCore/Models/VADModelDescriptor.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"

namespace vell {

void encode(JSONEncoder& encoder, const VADModelDescriptor& d) {
    encoder.field("id", d.id);
    encoder.field("displayName", d.displayName);
    encoder.field("detail", d.detail);
    encoder.field("runtime", d.runtime);
    encoder.field("frameDuration", d.frameDuration);
    encoder.field("approximateDownloadBytes", d.approximateDownloadBytes);
    encoder.field("speedRating", d.speedRating);
    encoder.field("accuracyRating", d.accuracyRating);
}

void decode(const JSONDecoder& decoder, VADModelDescriptor& d) {
    decoder.field("id", d.id);
    decoder.field("displayName", d.displayName);
    decoder.field("detail", d.detail);
    decoder.field("runtime", d.runtime);
    decoder.field("frameDuration", d.frameDuration);
    decoder.field("approximateDownloadBytes", d.approximateDownloadBytes);
    decoder.field("speedRating", d.speedRating);
    decoder.field("accuracyRating", d.accuracyRating);
}

} // namespace vell

std::size_t
std::hash<vell::VADModelDescriptor>::operator()(const vell::VADModelDescriptor& d) const noexcept {
    return vell::catalog_detail::hashAll(d.id, d.displayName, d.detail, d.runtime, d.frameDuration,
                                         d.approximateDownloadBytes, d.speedRating,
                                         d.accuracyRating);
}
