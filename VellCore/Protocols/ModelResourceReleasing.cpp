#include "VellCore/Protocols/ModelResourceReleasing.hpp"

namespace vell {

Task<void> ModelResourceReleasing::releaseResources() {
    co_await resumeOn(executor());
}

} // namespace vell
