#pragma once

// The root view of the floating panel: from the presentation and the app model it shows one of
// five surfaces (the launcher pill, the meeting stack, a notice card, a failure card or the
// dictation capsule) at the bottom centre of a 640 by 420 canvas, reports the measured size of
// what it shows (only for the current sizing revision), fades its content in and out with
// `isVisible`, and gives the whole panel one accessibility label. Always in the dark scheme.
// Main thread.

#include "VellCore/Foundation/Date.hpp"
#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/Panel/HUDPanelWindow.hpp"
#include "VellMac/Panel/HUDPresentation.hpp"
#include "VellMac/Panel/HUDViewRules.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class AppModel;
class AppSettings;
class AudioMeterState;
class HUDNoticeCard;
namespace design {
class HUDCapsuleWidget;
}

// What the view reads of the app model besides the presentation, and what its buttons call.
struct HUDViewModel {
    // The app model's own phase (the finish button reads it at the tap).
    PublishedProperty<DictationPhase>& phase;
    PublishedProperty<std::string>& lastTranscript;
    PublishedProperty<bool>& showHUD;
    AudioMeterState& audioMeter;
    // Null while the application has no launcher.
    LauncherControl* commands = nullptr;
    // Null until meetings publish a countdown.
    PublishedProperty<std::optional<MeetingAutoStopCountdown>>* meetingAutoStop = nullptr;
    std::function<void()> cancelDictation;
    std::function<void()> dismissDictationStatusNotice;
    std::function<void(const std::string&)> copyTranscript;
    std::function<void()> stopAndProcess;
    // Resets the activation gesture, then begins a hands-free dictation with auto-insert.
    std::function<void()> beginLockedDictation;
    // None while no meeting prompt installed it.
    std::function<void()> keepMeetingRecording;
    // The surfaces other features draw; none: not shown.
    std::function<QWidget*(CommandFeatureState, QWidget* parent)> makeLauncherPill;
    std::function<QWidget*(const MeetingCapturePhase&, QWidget* parent)> makeMeetingPill;
    std::function<Date()> now;

    // The app model's and settings' members; the actions and surfaces are left to set.
    static HUDViewModel of(AppModel& model, AppSettings& settings, AudioMeterState& audioMeter);
};

class HUDView final : public QWidget {
public:
    HUDView(HUDViewModel model, HUDPresentation& presentation,
            const design::DesignEnvironment& environment, QWidget* parent = nullptr);
    ~HUDView() override;

    // Each measured content size of the current sizing revision, with the reduce-motion flag.
    void setContentSizeChanged(std::function<void(HUDSize, bool)> action) {
        contentSizeChanged_ = std::move(action);
    }
    void setEnvironment(const design::DesignEnvironment& environment);

    HUDSurface surface() const { return surface_; }
    // The shown content; null while nothing is shown.
    QWidget* content() const { return content_; }
    HUDNoticeCard* noticeCard() const;
    // Every card in the shown content, top to bottom.
    std::vector<HUDNoticeCard*> noticeCards() const;
    design::HUDCapsuleWidget* capsule() const { return capsule_; }

private:
    void refresh();
    void rebuild();
    QWidget* buildSurface();
    QWidget* buildMeetingStack();
    HUDNoticeCard* buildCard(const DictationFailureCopy& copy, std::function<void()> dismiss,
                             std::function<void()> copyTranscript, QWidget* parent);
    void placeContent();
    void measure();
    void fade(bool in);
    void finish();

    HUDViewModel model_;
    HUDPresentation& presentation_;
    design::DesignEnvironment environment_;
    std::function<void(HUDSize, bool)> contentSizeChanged_;
    HUDSurface surface_ = HUDSurface::capsule;
    QWidget* content_ = nullptr;
    design::HUDCapsuleWidget* capsule_ = nullptr;
    std::string builtKey_;
    bool shown_ = false;
};

} // namespace vell
