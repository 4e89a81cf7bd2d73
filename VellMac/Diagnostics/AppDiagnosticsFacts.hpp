#pragma once

// The Diagnostics window's facts read from the running application: the app model's login item,
// listener, hot-key and permission state, the selected models and the settings' shortcuts. The
// library counts and the latest dictation timing belong to features that keep them; the caller
// adds them.

#include "VellMac/Diagnostics/DiagnosticsPresentation.hpp"

namespace vell {

class AppModel;
class AppSettings;
class ModelSelection;

DiagnosticsFacts appDiagnosticsFacts(const AppModel& model, const AppSettings& settings,
                                     const ModelSelection& selection);

} // namespace vell
