#pragma once

// The one error of the hand-off feature: a sentence for the user, never a failure to report.

#include "VellCore/Foundation/Error.hpp"

namespace vell {

class HandoffError : public Error {
public:
    explicit HandoffError(std::string message) : Error(std::move(message)) {}
};

} // namespace vell
