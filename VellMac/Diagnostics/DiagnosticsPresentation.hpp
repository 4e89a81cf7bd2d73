#pragma once

// What the Diagnostics window shows, read-only, for support: the version, the selected models,
// the shortcuts and their listener, the permissions, the size of the library and the health of
// the session, as groups of labelled rows; and the plain-text support summary its "Copy Support
// Info" puts on the clipboard. Built from one snapshot of the event log and the facts the app
// model and settings hold now. Pure; main thread by use.

#include "VellCore/Diagnostics/DiagnosticsCenter.hpp"
#include "VellCore/Dictation/DictationShortcutBinding.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellMac/AppModel/AppModelRecords.hpp"
#include "VellMac/AppModel/PermissionClient.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// The facts of the app model and settings the window reads. The application fills it from its
// app model, model selection, library counts and settings each time the window redraws.
struct DiagnosticsFacts {
    LaunchAtLoginState launchAtLogin = LaunchAtLoginState::unavailable;
    struct Model {
        std::string id;
        std::string displayName;
        std::string runtime;
    };
    std::optional<Model> transcription;
    std::optional<Model> speakerLabels;
    std::string dictationActivationSummary;
    DictationShortcutBinding meetingShortcut;
    HotkeyListenerStatus listener;
    std::optional<Date> lastHotkeyEventAt;
    std::string lastHotkeyEventDescription;
    PermissionSnapshot permissions;
    // Absent until the history's total has been loaded.
    std::optional<std::int64_t> historyTotalCount;
    std::int64_t notesTotalCount = 0;
    std::int64_t meetingAnalysesCount = 0;
    struct Performance {
        double audioDuration = 0;
        double processingDuration = 0;
    };
    std::optional<Performance> latestPerformance;
    // The processor the program was built for ("x86_64", "aarch64").
    std::string architecture = defaultArchitecture();

    static std::string defaultArchitecture();
};

struct DiagnosticRow {
    std::string label;
    std::string value;
    friend bool operator==(const DiagnosticRow&, const DiagnosticRow&) = default;
};
struct DiagnosticGroup {
    std::string title;
    std::vector<DiagnosticRow> rows;
    friend bool operator==(const DiagnosticGroup&, const DiagnosticGroup&) = default;
};

// The time of day in the user's locale with seconds, without the date.
using TimeOfDayFormatter = std::function<std::string(Date)>;

std::string lastHotkeyEventText(const DiagnosticsFacts& facts, const TimeOfDayFormatter& time);
std::string latestPerformanceText(const DiagnosticsFacts& facts);
// The six groups, in order: App, Models, Shortcuts, Permissions, Library, Session.
std::vector<DiagnosticGroup> diagnosticGroups(const DiagnosticsFacts& facts,
                                              const DiagnosticsSnapshot& log,
                                              const TimeOfDayFormatter& time);
// Seventeen lines, joined by line feeds, no final one.
std::string redactedSnapshot(const DiagnosticsFacts& facts, const DiagnosticsSnapshot& log,
                             const TimeOfDayFormatter& time);

} // namespace vell
