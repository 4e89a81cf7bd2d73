#include "VellCore/Notes/NoteKind.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <utility>

namespace vell {
std::string_view displayName(NoteKind) {
    return "Note";
}

} // namespace vell
