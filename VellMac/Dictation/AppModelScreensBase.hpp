#pragma once

// The part of the dictation screens' model that the app model already publishes: phases,
// permissions, the shortcut listener, microphones and the settings, with its change
// announcements. The application derives from it and adds the dictation history, dictionary,
// snippet and style members as the app model gains them. Main thread only.

#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Dictation/DictationScreensModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"

#include <memory>

namespace vell {

class AppModelScreensBase : public DictationScreensModel {
public:
    AppModelScreensBase(std::shared_ptr<AppModel> model, AppSettings& settings)
        : model_(std::move(model)), settings_(settings) {}

    Subscription subscribeChanges(std::function<void()> changed) override {
        return model_->objectWillChange.subscribe(std::move(changed));
    }
    AppSettings& settings() override { return settings_; }
    DictationPhase phase() const override { return model_->phase.get(); }
    MeetingCapturePhase meetingPhase() const override { return model_->meetingPhase.get(); }
    PermissionSnapshot permissions() const override { return model_->permissions.get(); }
    HotkeyListenerStatus hotkeyListenerStatus() const override {
        return model_->hotkeyListenerStatus.get();
    }
    std::vector<MicrophoneDevice> microphoneDevices() const override {
        return model_->microphoneDevices.get();
    }
    void refreshMicrophoneDevices() override { model_->refreshMicrophoneDevices(); }
    void requestAccessibilityPermission() override { model_->requestAccessibilityPermission(); }

protected:
    AppModel& model() { return *model_; }

private:
    std::shared_ptr<AppModel> model_;
    AppSettings& settings_;
};

} // namespace vell
