#include "VellCore/Protocols/MeetingStoring.hpp"

namespace vell {

Task<std::vector<MeetingCaptureArtifact>>
MeetingStoring::captures(std::unordered_set<ArtifactID> ids) {
    co_await resumeOn(executor());
    std::vector<MeetingCaptureArtifact> kept;
    if (ids.empty()) {
        co_return kept;
    }
    std::vector<MeetingCaptureArtifact> all = co_await captures();
    for (MeetingCaptureArtifact& capture : all) {
        if (ids.contains(capture.id)) {
            kept.push_back(std::move(capture));
        }
    }
    co_return kept;
}

} // namespace vell
