#include "VellCore/MeetingCapture/MeetingStageFailure.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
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
    return vell::hashValues(failure.cause, failure.modelID, failure.track);
}
