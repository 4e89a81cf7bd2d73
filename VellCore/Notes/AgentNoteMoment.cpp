#include "VellCore/Notes/AgentNoteMoment.hpp"

#include "VellCore/Text/Normalization.hpp"

namespace vell {

bool operator==(const AgentNoteMoment& a, const AgentNoteMoment& b) {
    return a.seconds == b.seconds && text::canonicallyEqual(a.time, b.time) &&
           text::canonicallyEqual(a.text, b.text);
}

} // namespace vell
