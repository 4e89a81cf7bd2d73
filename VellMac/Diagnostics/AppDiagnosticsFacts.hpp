#pragma once

// The Diagnostics window's facts read from the running application: the app model's login item,
// listener, hot-key and permission state, the selected models and the settings' shortcuts. The
// library counts and the latest dictation timing belong to features that keep them; the caller
// adds them.

#include "VellMac/Diagnostics/DiagnosticsPresentation.hpp"

#include <string_view>

namespace vell {

class AppModel;
class AppSettings;
class ModelSelection;

// `functionKeyName` names the Fn/Globe binding as the keycaps do on this keyboard.
DiagnosticsFacts appDiagnosticsFacts(const AppModel& model, const AppSettings& settings,
                                     const ModelSelection& selection,
                                     std::string_view functionKeyName);

} // namespace vell
