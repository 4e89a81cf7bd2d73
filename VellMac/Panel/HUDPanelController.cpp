#include "VellMac/Panel/HUDPanelController.hpp"

#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellPlatform/GlobalHotkeys/GlobalHotkeys.hpp"

#include <atomic>

namespace vell {

namespace {

constexpr double placementMargin = 8;
constexpr std::uint32_t escapeWatchID = 17;
constexpr std::uint32_t escapeKeySymbol = 0xFF1B;

bool dictationWantsPanel(const DictationPhase& phase) {
    switch (phase.phaseCase()) {
    case DictationPhase::Case::recording:
    case DictationPhase::Case::processing:
    case DictationPhase::Case::failed:
        return true;
    case DictationPhase::Case::succeeded:
        return phase.isCopyConfirmation();
    case DictationPhase::Case::idle:
    case DictationPhase::Case::arming:
        return false;
    }
    return false;
}

} // namespace

HUDPanelModel HUDPanelModel::of(AppModel& model, AppSettings& settings) {
    return HUDPanelModel{
        .phase = model.phase,
        .dictationActivationMode = model.dictationActivationMode,
        .noteCaptureOwnsRecordingUI = model.noteCaptureOwnsRecordingUI,
        .dictationStatusNotice = model.dictationStatusNotice,
        .meetingPhase = model.meetingPhase,
        .meetingPillNoteID = model.meetingPillNoteID,
        .showHUD = settings.showHUD,
        .commands = nullptr,
        .cancelDictation = {},
        .dismissDictationStatusNotice = {},
        .toggleCommandCapture = {},
    };
}

std::shared_ptr<HUDPanelController> HUDPanelController::make(HUDPanelModel model,
                                                             HUDPanelEnvironment environment,
                                                             PanelFactory makeCommandPanel) {
    std::shared_ptr<HUDPanelController> controller(new HUDPanelController(
        std::move(model), std::move(environment), std::move(makeCommandPanel)));
    controller->subscribe();
    return controller;
}

HUDPanelController::HUDPanelController(HUDPanelModel model, HUDPanelEnvironment environment,
                                       PanelFactory makeCommandPanel)
    : makeCommandPanel_(std::move(makeCommandPanel)), model_(std::move(model)),
      environment_(std::move(environment)) {}

void HUDPanelController::onMain(std::function<void(HUDPanelController&)> job) {
    environment_.main.schedule([weak = weak_from_this(), job = std::move(job)] {
        if (auto self = weak.lock()) {
            job(*self);
        }
    });
}

void HUDPanelController::subscribe() {
    panel_ = makePanel(makeCommandPanel_(presentation_));
    std::weak_ptr<HUDPanelController> weak = weak_from_this();
    cancellables_.push_back(model_.dictationActivationMode.subscribe(
        [this](const FunctionDictationGesture::Mode& mode) {
            onMain([mode](HUDPanelController& self) {
                if (mode == FunctionDictationGesture::Mode::idle) {
                    return; // the capsule keeps its last look while it finishes
                }
                const bool locked = mode == FunctionDictationGesture::Mode::locked;
                if (self.presentation_.isLocked.get() != locked) {
                    self.presentation_.isLocked = locked;
                }
            });
        },
        true));
    const auto decideLater = [this] { onMain([](HUDPanelController& self) { self.decide(); }); };
    cancellables_.push_back(
        model_.phase.subscribe([decideLater](const DictationPhase&) { decideLater(); }, true));
    cancellables_.push_back(
        model_.showHUD.subscribe([decideLater](const bool&) { decideLater(); }, false));
    cancellables_.push_back(model_.noteCaptureOwnsRecordingUI.subscribe(
        [decideLater](const bool&) { decideLater(); }, false));
    cancellables_.push_back(model_.dictationStatusNotice.subscribe(
        [decideLater](const std::optional<DictationStatusNotice>&) { decideLater(); }, false));
    const auto meetingLater = [this] {
        onMain([](HUDPanelController& self) {
            self.meetingPhase_ = self.model_.meetingPillNoteID.get()
                                     ? self.model_.meetingPhase.get()
                                     : MeetingCapturePhase::idle();
            self.decide();
        });
    };
    cancellables_.push_back(model_.meetingPhase.subscribe(
        [meetingLater](const MeetingCapturePhase&) { meetingLater(); }, true));
    cancellables_.push_back(model_.meetingPillNoteID.subscribe(
        [meetingLater](const std::optional<ArtifactID>&) { meetingLater(); }, false));
    if (model_.commands) {
        cancellables_.push_back(
            model_.commands->observeState([decideLater](CommandFeatureState) { decideLater(); }));
    }
    (void)weak;
}

void HUDPanelController::decide() {
    updateVisibility(model_.phase.get(), model_.showHUD.get(),
                     model_.noteCaptureOwnsRecordingUI.get(), model_.dictationStatusNotice.get());
}

void HUDPanelController::activeDesktopChanged() {
    onMain([](HUDPanelController& self) {
        self.reconcilePanel(false);
        if (self.isHUDRequestedVisible_ &&
            HUDSpaceMembershipPolicy::reclaimsKey(self.presentation_.commandState.get())) {
            self.panel_->makeKey();
        }
    });
}

std::unique_ptr<HUDPanelWindow>
HUDPanelController::makePanel(std::unique_ptr<HUDPanelWindow> panel) {
    std::weak_ptr<HUDPanelController> weak = weak_from_this();
    panel->setLauncherKeyCallbacks(makeLauncherKeyCallbacks(LauncherKeyContext{
        .launcher = [weak]() -> LauncherControl* {
            auto self = weak.lock();
            return self ? self->model_.commands : nullptr;
        },
        .dictationIsRecording =
            [weak] {
                auto self = weak.lock();
                return self &&
                       self->model_.phase.get().phaseCase() == DictationPhase::Case::recording;
            },
        .toggleCommandCapture =
            [weak] {
                if (auto self = weak.lock(); self && self->model_.toggleCommandCapture) {
                    self->model_.toggleCommandCapture();
                }
            },
        .cancelDictation =
            [weak] {
                if (auto self = weak.lock(); self && self->model_.cancelDictation) {
                    self->model_.cancelDictation();
                }
            },
    }));
    panel->setIgnoresMouseEvents(true);
    panel->setTitle(std::string(presentation_.commandState.get() == CommandFeatureState::idle
                                    ? dictationTitle
                                    : launcherTitle));
    panel->setContentActions(
        [weak](HUDSize size, bool reduceMotion) {
            auto self = weak.lock();
            if (self && self->presentation_.isVisible.get() && self->panel_) {
                self->panel_->fitContent(size, reduceMotion);
            }
        },
        [weak](bool inside) {
            auto self = weak.lock();
            if (self && self->presentation_.isPointerInside.get() != inside) {
                self->presentation_.isPointerInside = inside;
            }
        });
    return panel;
}

bool HUDPanelController::switchLauncherMode() {
    const CommandFeatureState state =
        model_.commands ? model_.commands->state() : CommandFeatureState::idle;
    const bool reclaimKey = state != commandState_ && HUDSpaceMembershipPolicy::reclaimsKey(state);
    commandState_ = state;
    const bool idle = state == CommandFeatureState::idle;
    panel_->setAcceptsCommandKeys(!idle);
    panel_->setTitle(std::string(idle ? dictationTitle : launcherTitle));
    if (idle && panel_->isKeyWindow()) {
        panel_->resignKey();
    }
    return reclaimKey;
}

void HUDPanelController::updateVisibility(const DictationPhase& phase, bool enabled,
                                          bool noteOwnsUI,
                                          const std::optional<DictationStatusNotice>& notice) {
    const bool reclaimKey = switchLauncherMode();
    bool requested = false;
    if (meetingPhase_.phaseCase() != MeetingCapturePhase::Case::idle) {
        requested = true;
    } else if (commandState_ != CommandFeatureState::idle) {
        requested = true;
    } else if (!enabled) {
        requested = false;
    } else if (notice) {
        requested = true;
    } else if (noteOwnsUI) {
        requested = false;
    } else {
        requested = dictationWantsPanel(phase);
    }
    isHUDRequestedVisible_ = requested;
    visibilityRevision_.value += 1;
    visibilityRevision_.isVisible = requested;
    const std::int64_t revision = visibilityRevision_.value;
    const bool reduceMotion = environment_.reduceMotion && environment_.reduceMotion();
    if (requested) {
        show(revision, reclaimKey, phase, notice);
    } else {
        hide(revision, reduceMotion);
    }
}

void HUDPanelController::show(std::int64_t revision, bool reclaimKey, const DictationPhase& phase,
                              const std::optional<DictationStatusNotice>& notice) {
    presentation_.sizingRevision = revision;
    presentation_.commandState = commandState_;
    presentation_.phase = phase;
    presentation_.notice = notice;
    presentation_.meetingPhase = meetingPhase_;
    // Moves to the pointer's screen only while the capsule is not already on screen.
    reconcilePanel(!presentation_.isVisible.get());
    if (reclaimKey) {
        panel_->makeKey();
    }
    if (presentation_.commandState.get() == CommandFeatureState::idle) {
        updateEscapeMonitor(phase, notice);
    } else {
        stopEscapeMonitor();
    }
    if (!presentation_.isVisible.get()) {
        // The panel is ordered in and laid out before the content animates in.
        onMain([revision](HUDPanelController& self) {
            if (self.visibilityRevision_.value == revision && self.isHUDRequestedVisible_) {
                self.presentation_.isVisible = true;
            }
        });
    }
}

void HUDPanelController::hide(std::int64_t revision, bool reduceMotion) {
    stopEscapeMonitor();
    panel_->setIgnoresMouseEvents(true);
    // Phase, notice and states stay, so the content fades out showing what it showed.
    if (presentation_.isVisible.get()) {
        presentation_.isVisible = false;
    }
    std::weak_ptr<HUDPanelController> weak = weak_from_this();
    environment_.afterAnimation(reduceMotion ? 0 : hideSeconds, [weak, revision] {
        auto self = weak.lock();
        if (!self || self->visibilityRevision_.value != revision ||
            self->visibilityRevision_.isVisible) {
            return;
        }
        self->panel_->orderOut();
        self->presentation_.commandState = CommandFeatureState::idle;
        self->presentation_.isPointerInside = false;
    });
}

void HUDPanelController::reconcilePanel(bool shouldReposition) {
    const bool wasOff = !panel_->isOnActiveDesktop();
    if (wasOff) {
        replacePanel();
    }
    if (!isHUDRequestedVisible_) {
        return;
    }
    if (shouldReposition) {
        reposition();
    }
    panel_->orderFront();
    if (wasOff && HUDSpaceMembershipPolicy::reclaimsKey(commandState_)) {
        panel_->makeKey();
    }
}

void HUDPanelController::replacePanel() {
    const HUDRect frame = panel_->frame();
    panel_->orderOut();
    auto replacement = makePanel(makeCommandPanel_(presentation_));
    replacement->setFrame(frame);
    replacement->setAcceptsCommandKeys(commandState_ != CommandFeatureState::idle);
    panel_ = std::move(replacement);
    if (environment_.recordEvent) {
        environment_.recordEvent("hud_space_membership_repaired",
                                 "Recreated the dictation HUD after the window manager reported "
                                 "it outside the active desktop.");
    }
}

void HUDPanelController::reposition() {
    const auto pointer = environment_.pointer ? environment_.pointer() : std::nullopt;
    const auto screens = environment_.screens ? environment_.screens() : std::vector<HUDScreen>{};
    const HUDScreen* chosen = nullptr;
    if (pointer) {
        for (const auto& screen : screens) {
            if (screen.frame.contains(pointer->first, pointer->second)) {
                chosen = &screen;
                break;
            }
        }
    }
    for (const auto& screen : screens) {
        if (!chosen && screen.isPrimary) {
            chosen = &screen;
        }
    }
    if (!chosen && !screens.empty()) {
        chosen = &screens.front();
    }
    if (!chosen) {
        return;
    }
    HUDRect frame = panel_->frame();
    const HUDRect& area = chosen->availableFrame;
    frame.x = area.x + area.width / 2 - frame.width / 2;
    frame.y = area.y + area.height - placementMargin - frame.height;
    panel_->setFrame(frame);
}

void HUDPanelController::updateEscapeMonitor(const DictationPhase& phase,
                                             const std::optional<DictationStatusNotice>& notice) {
    if (!notice && phase.phaseCase() != DictationPhase::Case::failed) {
        stopEscapeMonitor();
        return;
    }
    if (escapeMonitor_ || !environment_.installEscapeMonitor) {
        return;
    }
    std::weak_ptr<HUDPanelController> weak = weak_from_this();
    MainExecutor* main = &environment_.main;
    escapeMonitor_ = environment_.installEscapeMonitor([weak, main] {
        main->schedule([weak] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            const auto& action = self->presentation_.notice.get()
                                     ? self->model_.dismissDictationStatusNotice
                                     : self->model_.cancelDictation;
            if (action) {
                action();
            }
        });
    });
}

void HUDPanelController::stopEscapeMonitor() {
    escapeMonitor_.reset();
}

std::function<std::optional<Subscription>(std::function<void()>)>
makeEscapeMonitor(platform::GlobalHotkeys& hotkeys) {
    return [&hotkeys](std::function<void()> handler) -> std::optional<Subscription> {
        auto observing = std::make_shared<Subscription>(
            hotkeys.observeEvents([handler](const platform::HotkeyEvent& event) {
                if (event.id == escapeWatchID && event.pressed && !event.isRepeat) {
                    handler();
                }
            }));
        if (!hotkeys.watch(escapeWatchID, escapeKeySymbol)) {
            return std::nullopt;
        }
        return Subscription([&hotkeys, observing] {
            hotkeys.unwatch(escapeWatchID);
            observing->cancel();
        });
    };
}

} // namespace vell
