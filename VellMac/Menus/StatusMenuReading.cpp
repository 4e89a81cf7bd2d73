#include "VellMac/Menus/StatusMenuReading.hpp"

#include "VellDesign/Keycaps/KeycapLegend.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"

namespace vell {

namespace {
design::KeycapGesture designGesture(KeycapGesture gesture) {
    switch (gesture) {
    case KeycapGesture::hold:
        return design::KeycapGesture::hold;
    case KeycapGesture::doubleTap:
        return design::KeycapGesture::doubleTap;
    case KeycapGesture::press:
        return design::KeycapGesture::press;
    }
    return design::KeycapGesture::press;
}

template <class T> std::optional<T> read(const std::function<std::optional<T>()>& source) {
    return source ? source() : std::nullopt;
}
} // namespace

std::optional<std::string> primaryShortcutSentence(const AppSettings& settings) {
    const auto primary = settings.primaryDictationShortcut();
    if (!primary) {
        return std::nullopt;
    }
    const auto legend =
        design::KeycapLegend::resolve(primary->binding, designGesture(primary->gesture));
    return legend ? std::optional<std::string>(legend->sentence()) : std::nullopt;
}

StatusMenuState readStatusMenuState(const AppModel& model, const AppSettings& settings,
                                    const StatusMenuSources& sources) {
    StatusMenuState state;
    state.hasCompletedOnboarding = settings.hasCompletedOnboarding.get();
    state.phase = model.phase.get();
    state.meetingPhase = model.meetingPhase.get();
    if (model.meetingRecordingClock.get()) {
        state.recordingClockPaused = read(sources.recordingClockPaused).value_or(false);
    }
    state.lastTranscript = model.lastTranscript.get();
    state.lastDeliveryDetail = read(sources.lastDeliveryDetail);
    state.hotkeyListenerStatus = model.hotkeyListenerStatus.get();
    state.ambient = read(sources.ambient);
    state.deferredJobCount = sources.deferredJobCount ? sources.deferredJobCount() : 0;
    state.primaryShortcutSentence = primaryShortcutSentence(settings);
    return state;
}

} // namespace vell
