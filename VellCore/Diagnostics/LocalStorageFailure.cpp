#include "VellCore/Diagnostics/LocalStorageFailure.hpp"

namespace vell {

LocalStorageFailure::LocalStorageFailure(std::int64_t code, std::string detail)
    : Error("Vell One could not save its local data: " + detail), code_(code),
      detail_(std::move(detail)) {}

} // namespace vell
