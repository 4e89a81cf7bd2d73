#include "VellCore/Records/Identifiers.hpp"

namespace vell {

template struct Identifier<ArtifactIDTag>;
template struct Identifier<SessionIDTag>;
template struct Identifier<PipelineRunIDTag>;

} // namespace vell
