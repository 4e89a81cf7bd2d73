#pragma once

#include "VellCore/testing/TemporaryFolder.hpp"

namespace vell::storage::testing {
using vell::testing::TemporaryFolder;
} // namespace vell::storage::testing
