#include "VellCore/Models/WarmReason.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"

namespace vell {
namespace {
using R = WarmReason;
constexpr std::pair<R, std::string_view> reasonNames[] = {
    {R::osBuildChanged, "osBuildChanged"}, {R::assetChanged, "assetChanged"},
    {R::pathChanged, "pathChanged"},       {R::computeUnitsChanged, "computeUnitsChanged"},
    {R::neverWarmed, "neverWarmed"},       {R::alreadyWarm, "alreadyWarm"},
    {R::userRequested, "userRequested"},   {R::launchedByLoginItem, "launchedByLoginItem"},
    {R::notInstalled, "notInstalled"},
};
} // namespace

std::string_view rawValue(WarmReason reason) {
    return catalog_detail::rawValueIn(reasonNames, reason);
}
template <> std::optional<WarmReason> fromRawValue<WarmReason>(std::string_view text) {
    return catalog_detail::valueIn(reasonNames, text);
}
bool leadsToWarmUp(WarmReason reason) {
    switch (reason) {
    case R::alreadyWarm:
    case R::launchedByLoginItem:
    case R::notInstalled:
        return false;
    default:
        return true;
    }
}
void encode(JSONEncoder& encoder, WarmReason reason) {
    encoder.rawValue(reason, reasonNames);
}
void decode(const JSONDecoder& decoder, WarmReason& reason) {
    decoder.rawValue(reason, reasonNames);
}

} // namespace vell
