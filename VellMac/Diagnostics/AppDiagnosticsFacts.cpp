#include "VellMac/Diagnostics/AppDiagnosticsFacts.hpp"

#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Models/ModelSelection.hpp"
#include "VellMac/Settings/AppSettings.hpp"

namespace vell {

DiagnosticsFacts appDiagnosticsFacts(const AppModel& model, const AppSettings& settings,
                                     const ModelSelection& selection,
                                     std::string_view functionKeyName) {
    DiagnosticsFacts facts;
    facts.launchAtLogin = model.launchAtLoginState;
    if (const auto descriptor = selection.selectedDescriptor()) {
        facts.transcription =
            DiagnosticsFacts::Model{descriptor->id, descriptor->displayName, descriptor->runtime};
    }
    if (const auto speaker = selection.selectedDiarizationDescriptor()) {
        facts.speakerLabels =
            DiagnosticsFacts::Model{speaker->id, speaker->displayName, speaker->runtime};
    }
    facts.dictationActivationSummary = settings.dictationActivationSummary(functionKeyName);
    facts.meetingShortcut = settings.meetingShortcut;
    facts.listener = model.hotkeyListenerStatus;
    facts.lastHotkeyEventAt = model.lastHotkeyEventAt;
    facts.lastHotkeyEventDescription = model.lastHotkeyEventDescription;
    facts.permissions = model.permissions;
    return facts;
}

} // namespace vell
