#pragma once

// The app model's view of the running model availability center.

#include "VellMac/AppModel/AppModelServices.hpp"

#include <memory>

namespace vell {

class ModelAvailabilityCenter;

std::shared_ptr<AppModelAvailability>
makeCenterAvailability(std::shared_ptr<ModelAvailabilityCenter> center);

} // namespace vell
