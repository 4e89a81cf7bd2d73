#include "VellCore/Models/WarmKey.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"

namespace vell {

void encode(JSONEncoder& encoder, const WarmKey& key) {
    encoder.field("modelID", key.modelID);
    encoder.field("assetRevision", key.assetRevision);
    encoder.field("absolutePath", key.absolutePath);
    encoder.field("osBuild", key.osBuild);
    encoder.field("computeUnits", key.computeUnits);
}

void decode(const JSONDecoder& decoder, WarmKey& key) {
    decoder.field("modelID", key.modelID);
    decoder.field("assetRevision", key.assetRevision);
    decoder.field("absolutePath", key.absolutePath);
    decoder.field("osBuild", key.osBuild);
    decoder.field("computeUnits", key.computeUnits);
}

} // namespace vell

std::size_t std::hash<vell::WarmKey>::operator()(const vell::WarmKey& k) const noexcept {
    return vell::catalog_detail::hashAll(k.modelID, k.assetRevision, k.absolutePath, k.osBuild,
                                         k.computeUnits);
}
