#include "VellCore/Models/WarmDecision.hpp"

#include "VellCore/JSON/JSON.hpp"

namespace vell {

void encode(JSONEncoder& encoder, const WarmRecord& record) {
    encoder.field("key", record.key);
    encoder.field("warmedAt", record.warmedAt);
    encoder.field("observedDuration", record.observedDuration);
}

void decode(const JSONDecoder& decoder, WarmRecord& record) {
    decoder.field("key", record.key);
    decoder.field("warmedAt", record.warmedAt);
    decoder.field("observedDuration", record.observedDuration);
}

WarmDecision decideWarm(bool isInstalled, bool launchedByLoginItem,
                        const std::optional<WarmRecord>& record, const WarmKey& currentKey) {
    if (!isInstalled) {
        return {false, WarmReason::notInstalled, std::nullopt};
    }
    if (launchedByLoginItem) {
        return {false, WarmReason::launchedByLoginItem, std::nullopt};
    }
    if (!record) {
        return {true, WarmReason::neverWarmed, std::nullopt};
    }
    const WarmKey& saved = record->key;
    const double expected = record->observedDuration;
    if (saved == currentKey) {
        return {false, WarmReason::alreadyWarm, expected};
    }
    if (saved.osBuild != currentKey.osBuild) {
        return {true, WarmReason::osBuildChanged, expected};
    }
    if (saved.assetRevision != currentKey.assetRevision) {
        return {true, WarmReason::assetChanged, expected};
    }
    if (saved.absolutePath != currentKey.absolutePath) {
        return {true, WarmReason::pathChanged, expected};
    }
    return {true, WarmReason::computeUnitsChanged, expected};
}

} // namespace vell
