#pragma once

// The shortcut rows and the editor behind them: which setting a target edits, what a row shows,
// the presenter that opens the recorder (reading the desktop's shortcuts afresh each time),
// validates and saves a candidate and clears the bindings it collides with, and the Shortcuts
// page's defaults. While the recorder is open `shortcutCaptureIsActive` is true, so the hot-key
// manager suspends the application's own global shortcuts. Main thread; no Qt.

#include "VellMac/SettingsPanes/ShortcutRecorder.hpp"
#include "VellMac/SettingsPanes/SystemShortcutConflicts.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class AppSettings;
template <class T> class PublishedProperty;

PublishedProperty<DictationShortcutBinding>& binding(AppSettings& settings,
                                                     ShortcutEditorTarget target);
const DictationShortcutBinding& binding(const AppSettings& settings, ShortcutEditorTarget target);

struct ShortcutRowPresentation {
    std::string title;
    std::string description;
    // None for a disabled binding, which reads "Not set".
    std::optional<design::KeycapLegend> legend;
    std::string faceText;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    static constexpr std::string_view accessibilityHint = "Opens the shortcut recorder";
};
ShortcutRowPresentation shortcutRow(ShortcutEditorTarget target,
                                    const DictationShortcutBinding& binding);

class ShortcutEditorPresenter {
public:
    struct Environment {
        AppSettings& settings;
        // The desktop's shortcuts, read when the recorder opens.
        std::function<std::vector<SystemShortcutConflicts::SystemShortcut>()> readSystemShortcuts;
        SystemShortcutConflicts::TrialRegistration trialRegistration;
    };
    explicit ShortcutEditorPresenter(Environment environment);

    std::optional<ShortcutEditorTarget> target;
    std::vector<SystemShortcutConflicts::SystemShortcut> systemShortcuts;
    // Told after `target` changes (the recorder is to be shown or closed).
    std::function<void()> targetChanged;

    // A row was clicked.
    void open(ShortcutEditorTarget target);
    std::vector<ShortcutConflict> conflicts(ShortcutEditorTarget target) const;
    std::optional<std::string> validate(const DictationShortcutBinding& candidate,
                                        ShortcutEditorTarget target) const;
    void save(const DictationShortcutBinding& candidate, ShortcutEditorTarget target);
    // Save (after storing), Cancel, a dismissal, or the page going away.
    void close();
    // The recorder's callbacks for the open target.
    ShortcutCaptureState::Callbacks
    recorderCallbacks(std::function<void(const std::string&)> announce);

    static constexpr std::string_view launcherNeedsModifiers =
        "Choose a key with modifiers for Launcher.";

private:
    void setTarget(std::optional<ShortcutEditorTarget> value);
    Environment env_;
};

// The Shortcuts page.
const DictationShortcutBinding& defaultBinding(ShortcutEditorTarget target);
bool shortcutsAreDefault(const AppSettings& settings);
void restoreDefaultShortcuts(AppSettings& settings);
// Any binding is Fn/Globe alone or holds Fn/Globe.
bool usesFunctionKey(const AppSettings& settings);
bool accessibilityNoteApplies(bool accessibilityGranted, const AppSettings& settings);

} // namespace vell
