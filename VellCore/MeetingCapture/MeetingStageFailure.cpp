#include "VellCore/MeetingCapture/MeetingStageFailure.hpp"

#include "VellCore/Diagnostics/Hasher.hpp"
#include "VellCore/Text/Normalization.hpp"

namespace vell {

bool operator==(const MeetingStageFailure& a, const MeetingStageFailure& b) {
    if (!(a.cause == b.cause) || a.modelID.has_value() != b.modelID.has_value()) {
        return false;
    }
    if (a.modelID && !text::canonicallyEqual(*a.modelID, *b.modelID)) {
        return false;
    }
    return a.track == b.track;
}

} // namespace vell

std::size_t std::hash<vell::MeetingStageFailure>::operator()(
    const vell::MeetingStageFailure& failure) const noexcept {
    vell::Hasher hasher;
    hasher.add(vell::rawValue(failure.cause.reason()));
    hasher.add(vell::rawValue(failure.cause.domain()));
    hasher.addOptional(failure.cause.code());
    hasher.addOptional(failure.modelID, [&](const std::string& text) { hasher.addText(text); });
    hasher.addOptional(failure.track,
                       [&](vell::MeetingAudioTrackKind track) { hasher.add(vell::rawValue(track)); });
    return hasher.value();
}
