#pragma once

// Owns the one floating panel. From the app model's published state it decides by itself
// whether the panel is wanted (nothing tells it to show or hide), copies what is to be shown
// into the presentation the panel's view reads, orders the panel in and out around the
// view's animations, places it at the bottom centre of the screen under the pointer, rebuilds
// it when the window manager reports it off the desktop in view, and watches Escape while a
// notice or a failure is shown.
//
// Main thread. Every delivery of the model's values is handled on a later turn of the main
// executor; deferred work is tied to `visibilityRevision` and does nothing once a newer
// decision has been made. Closures hold the controller weakly.

#include "VellCore/Concurrency/MainExecutor.hpp"
#include "VellCore/Concurrency/Subscription.hpp"
#include "VellCore/Dictation/FunctionDictationGesture.hpp"
#include "VellMac/Panel/HUDPanelWindow.hpp"
#include "VellMac/Panel/HUDPresentation.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vell {

class AppModel;
class AppSettings;
namespace platform {
class GlobalHotkeys;
}

// What the panel observes of the app model and the settings, and the two actions Escape takes.
struct HUDPanelModel {
    PublishedProperty<DictationPhase>& phase;
    PublishedProperty<FunctionDictationGesture::Mode>& dictationActivationMode;
    PublishedProperty<bool>& noteCaptureOwnsRecordingUI;
    PublishedProperty<std::optional<DictationStatusNotice>>& dictationStatusNotice;
    PublishedProperty<MeetingCapturePhase>& meetingPhase;
    PublishedProperty<std::optional<ArtifactID>>& meetingPillNoteID;
    PublishedProperty<bool>& showHUD;
    // The launcher controller; null while the application has none (read at construction).
    LauncherControl* commands = nullptr;
    std::function<void()> cancelDictation;
    std::function<void()> dismissDictationStatusNotice;
    std::function<void()> toggleCommandCapture;

    // The published members of the app model and settings; the actions are left to set.
    static HUDPanelModel of(AppModel& model, AppSettings& settings);
};

struct HUDScreen {
    HUDRect frame;
    // Without panels and docks.
    HUDRect availableFrame;
    bool isPrimary = false;
};

struct HUDPanelEnvironment {
    MainExecutor& main;
    // Runs the job once an animation of `seconds` has completed (0: on a later turn).
    std::function<void(double seconds, std::function<void()>)> afterAnimation;
    // The desktop's reduce-motion setting, read at each decision.
    std::function<bool()> reduceMotion;
    // The pointer's position; none when unknown.
    std::function<std::optional<std::pair<double, double>>()> pointer;
    std::function<std::vector<HUDScreen>()> screens;
    // Watches Escape pressed in any application; none when it cannot be watched.
    std::function<std::optional<Subscription>(std::function<void()>)> installEscapeMonitor;
    // The local event log (kind, detail).
    std::function<void(std::string_view, std::string_view)> recordEvent;
};

class HUDPanelController : public std::enable_shared_from_this<HUDPanelController> {
public:
    using PanelFactory = std::function<std::unique_ptr<HUDPanelWindow>(HUDPresentation&)>;

    // Builds the panel at once; the first decision comes on the first turn after.
    static std::shared_ptr<HUDPanelController>
    make(HUDPanelModel model, HUDPanelEnvironment environment, PanelFactory makeCommandPanel);
    HUDPanelController(const HUDPanelController&) = delete;
    HUDPanelController& operator=(const HUDPanelController&) = delete;

    // The window manager switched desktops.
    void activeDesktopChanged();

    HUDPresentation& presentation() { return presentation_; }
    HUDPanelWindow& panel() { return *panel_; }
    const HUDVisibilityRevision& visibilityRevision() const { return visibilityRevision_; }
    bool isHUDRequestedVisible() const { return isHUDRequestedVisible_; }
    bool hasEscapeMonitor() const { return escapeMonitor_.has_value(); }
    const MeetingCapturePhase& meetingPhase() const { return meetingPhase_; }
    CommandFeatureState commandState() const { return commandState_; }

    static constexpr std::string_view dictationTitle = "Vell One dictation";
    static constexpr std::string_view launcherTitle = "Launcher";
    static constexpr double hideSeconds = 0.16;

private:
    HUDPanelController(HUDPanelModel model, HUDPanelEnvironment environment,
                       PanelFactory makeCommandPanel);
    void subscribe();
    void onMain(std::function<void(HUDPanelController&)> job);
    void decide();
    void updateVisibility(const DictationPhase& phase, bool enabled, bool noteOwnsUI,
                          const std::optional<DictationStatusNotice>& notice);
    bool switchLauncherMode();
    void show(std::int64_t revision, bool reclaimKey, const DictationPhase& phase,
              const std::optional<DictationStatusNotice>& notice);
    void hide(std::int64_t revision, bool reduceMotion);
    void reconcilePanel(bool reposition);
    void replacePanel();
    void reposition();
    void updateEscapeMonitor(const DictationPhase& phase,
                             const std::optional<DictationStatusNotice>& notice);
    void stopEscapeMonitor();
    std::unique_ptr<HUDPanelWindow> makePanel(std::unique_ptr<HUDPanelWindow> panel);

    std::unique_ptr<HUDPanelWindow> panel_;
    PanelFactory makeCommandPanel_;
    HUDPanelModel model_;
    HUDPanelEnvironment environment_;
    HUDPresentation presentation_;
    HUDVisibilityRevision visibilityRevision_;
    std::vector<Subscription> cancellables_;
    std::optional<Subscription> escapeMonitor_;
    bool isHUDRequestedVisible_ = false;
    MeetingCapturePhase meetingPhase_ = MeetingCapturePhase::idle();
    CommandFeatureState commandState_ = CommandFeatureState::idle;
};

// An Escape monitor over the desktop's global keys: Escape only, never another key, and
// nothing logged. The handler runs on the backend's thread; the controller hands it on.
std::function<std::optional<Subscription>(std::function<void()>)>
makeEscapeMonitor(platform::GlobalHotkeys& hotkeys);

} // namespace vell
