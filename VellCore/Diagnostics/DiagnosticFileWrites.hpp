#pragma once

// The two ways diagnostics and crash reporting put bytes on disk: the shared file writes, whose
// atomic replacement creates private files (0600). Failures throw std::system_error carrying
// the errno of the failed call.

#include "VellCore/Foundation/FileWrites.hpp"

namespace vell::diagnosticfiles {

using files::writeAll;
using files::writeAtomically;

} // namespace vell::diagnosticfiles
