#include "VellCore/Meeting/MeetingAutomationPolicy.hpp"

#include "VellCore/Foundation/RecordValues.hpp"

#include <algorithm>

namespace vell {

namespace {
constexpr double promptedEventLifetime = 86400;
}

MeetingAutomationPolicy::MeetingAutomationPolicy() : configuration_(Configuration()) {}

MeetingAutomationPolicy::MeetingAutomationPolicy(Configuration configuration)
    : configuration_(configuration) {}

std::optional<MeetingAutomationPolicy::StopReason> MeetingAutomationPolicy::countdown() const {
    return recording_ ? recording_->countdown : std::nullopt;
}

MeetingAutomationPolicy::Effects MeetingAutomationPolicy::cancelCountdownEffects() const {
    return {CancelCountdown{}, Cancel{Timer::stopGraceTimer()}};
}

MeetingAutomationPolicy::Call* MeetingAutomationPolicy::call(UUID id) {
    for (auto& [app, entry] : calls_) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

void MeetingAutomationPolicy::markPrompted(const std::string& eventKey, Date at) {
    std::erase_if(promptedEvents_,
                  [at](const auto& entry) { return at - entry.second >= promptedEventLifetime; });
    promptedEvents_.insert_or_assign(eventKey, at);
}

MeetingAutomationPolicy::Effects MeetingAutomationPolicy::configure(Configuration configuration) {
    configuration_ = configuration;
    if (!configuration_.stopsWhenCallEnds && recording_ && recording_->countdown) {
        recording_->countdown.reset();
        return cancelCountdownEffects();
    }
    return {};
}

MeetingAutomationPolicy::Effects
MeetingAutomationPolicy::inputChanged(const std::set<std::string>& apps, Date at,
                                      const std::optional<std::string>& currentEventKey) {
    std::vector<std::string> started;
    std::vector<std::string> stopped;
    std::set_difference(apps.begin(), apps.end(), activeApps_.begin(), activeApps_.end(),
                        std::back_inserter(started));
    std::set_difference(activeApps_.begin(), activeApps_.end(), apps.begin(), apps.end(),
                        std::back_inserter(stopped));
    // The countdown check in callStopped looks at the new set: set it first.
    activeApps_ = apps;
    Effects effects;
    for (const auto& app : started) {
        auto more = callStarted(app, at, currentEventKey);
        effects.insert(effects.end(), more.begin(), more.end());
    }
    for (const auto& app : stopped) {
        auto more = callStopped(app, at);
        effects.insert(effects.end(), more.begin(), more.end());
    }
    return effects;
}

MeetingAutomationPolicy::Effects
MeetingAutomationPolicy::callStarted(const std::string& app, Date at,
                                     const std::optional<std::string>& key) {
    Effects effects;
    bool resumed = false;
    const auto existing = calls_.find(app);
    if (existing != calls_.end() && !existing->second.isActive && existing->second.endedAt) {
        Call& old = existing->second;
        const double gap = at - *old.endedAt;
        resumed = gap < configuration_.sameCallGap && (gap < configuration_.newMeetingGap || !key ||
                                                       (old.eventKey && *old.eventKey == *key));
        if (resumed) {
            old.isActive = true;
            old.endedAt.reset();
            effects.push_back(Cancel{Timer::callEnd(old.id)});
        }
    }
    if (!resumed) {
        if (existing != calls_.end()) {
            const Call& old = existing->second;
            effects.push_back(Cancel{Timer::callEnd(old.id)});
            effects.push_back(Cancel{Timer::prompt(old.id)});
            if (old.prompted && !old.handled) {
                effects.push_back(WithdrawPrompt{old.id});
            }
        }
        const Call fresh{.id = UUID::random(), .appID = app, .startedAt = at, .eventKey = key};
        calls_.insert_or_assign(app, fresh);
        effects.push_back(Schedule{Timer::prompt(fresh.id), at + configuration_.promptDelay});
    }
    if (recording_) {
        Call& current = calls_.at(app);
        if (!recording_->countdown || recording_->countdown->kind == StopReason::Kind::silence) {
            if (!recording_->releasedApps.contains(app)) {
                recording_->tiedApps.insert(app);
            }
            current.handled = true;
        } else if (resumed && recording_->tiedApps.contains(app)) {
            recording_->countdown.reset();
            current.handled = true;
            auto more = cancelCountdownEffects();
            effects.insert(effects.end(), more.begin(), more.end());
        }
    }
    return effects;
}

MeetingAutomationPolicy::Effects MeetingAutomationPolicy::callStopped(const std::string& app,
                                                                      Date at) {
    Effects effects;
    if (const auto found = calls_.find(app); found != calls_.end()) {
        found->second.isActive = false;
        found->second.endedAt = at;
        effects.push_back(
            Schedule{Timer::callEnd(found->second.id), at + configuration_.sameCallGap});
    }
    if (recording_ && configuration_.stopsWhenCallEnds && !recording_->countdown &&
        !recording_->stopRequested && recording_->tiedApps.contains(app) &&
        std::none_of(recording_->tiedApps.begin(), recording_->tiedApps.end(),
                     [this](const std::string& tied) { return activeApps_.contains(tied); })) {
        const StopReason reason = StopReason::callEnded(app);
        const Date deadline = at + configuration_.stopGrace;
        recording_->countdown = reason;
        effects.push_back(BeginCountdown{reason, deadline});
        effects.push_back(Schedule{Timer::stopGraceTimer(), deadline});
    }
    return effects;
}

MeetingAutomationPolicy::Effects
MeetingAutomationPolicy::promptIfDue(const std::string& app, Date at,
                                     const std::optional<std::string>& key) {
    const auto found = calls_.find(app);
    if (found == calls_.end()) {
        return {};
    }
    Call& due = found->second;
    if (!due.isActive || due.prompted || due.handled ||
        !(at - due.startedAt >= configuration_.promptDelay) || recording_) {
        return {};
    }
    if (cooldownUntil_ && at < *cooldownUntil_) {
        return {Schedule{Timer::cooldownTimer(), *cooldownUntil_}};
    }
    due.prompted = true;
    if (!configuration_.suggestsNotes) {
        return {};
    }
    const std::optional<std::string> eventKey = due.eventKey ? due.eventKey : key;
    if (eventKey) {
        if (promptedEvents_.contains(*eventKey)) {
            return {};
        }
        markPrompted(*eventKey, at);
    }
    Effects effects;
    effects.emplace_back(Prompt{CallPrompt{.callID = due.id, .appID = app, .eventKey = eventKey}});
    return effects;
}

MeetingAutomationPolicy::Effects
MeetingAutomationPolicy::timerFired(const Timer& timer, Date at,
                                    const std::optional<std::string>& currentEventKey) {
    switch (timer.kind) {
    case Timer::Kind::prompt: {
        const Call* due = call(timer.callID);
        return due ? promptIfDue(std::string(due->appID), at, currentEventKey) : Effects{};
    }
    case Timer::Kind::callEnd: {
        const Call* ended = call(timer.callID);
        if (!ended || ended->isActive) {
            return {};
        }
        const bool withdraws = ended->prompted && !ended->handled;
        const UUID id = ended->id;
        const std::string app = ended->appID;
        calls_.erase(app);
        return withdraws ? Effects{WithdrawPrompt{id}} : Effects{};
    }
    case Timer::Kind::cooldown: {
        if (!cooldownUntil_ || at < *cooldownUntil_) {
            return {};
        }
        cooldownUntil_.reset();
        Effects effects;
        std::vector<std::string> apps;
        for (const auto& [app, entry] : calls_) {
            apps.push_back(app);
        }
        for (const auto& app : apps) {
            auto more = promptIfDue(app, at, currentEventKey);
            effects.insert(effects.end(), more.begin(), more.end());
        }
        return effects;
    }
    case Timer::Kind::stopGrace: {
        if (!recording_ || !recording_->countdown) {
            return {};
        }
        const StopReason reason = *recording_->countdown;
        recording_->countdown.reset();
        recording_->stopRequested = true;
        return {Stop{reason}};
    }
    }
    return {};
}

MeetingAutomationPolicy::Effects
MeetingAutomationPolicy::recordingStarted(Date at, std::optional<UUID> promptedCallID,
                                          const std::optional<std::string>& eventKey) {
    std::set<std::string> tied;
    Effects effects;
    for (auto& [app, entry] : calls_) {
        const bool isPromptedCall = promptedCallID && entry.id == *promptedCallID;
        if (entry.isActive || isPromptedCall) {
            tied.insert(app);
        } else {
            continue;
        }
        if (entry.prompted && !entry.handled) {
            effects.push_back(WithdrawPrompt{entry.id});
        }
        entry.handled = true;
        effects.push_back(Cancel{Timer::prompt(entry.id)});
    }
    recording_ = Recording();
    recording_->tiedApps = std::move(tied);
    recording_->eventKey = eventKey;
    if (eventKey) {
        markPrompted(*eventKey, at);
    }
    if (cooldownUntil_) {
        cooldownUntil_.reset();
        effects.push_back(Cancel{Timer::cooldownTimer()});
    }
    return effects;
}

MeetingAutomationPolicy::Effects MeetingAutomationPolicy::recordingStopped(Date at) {
    if (!recording_) {
        return {};
    }
    const bool hadCountdown = recording_->countdown.has_value();
    recording_.reset();
    cooldownUntil_ = at + configuration_.cooldown;
    Effects effects = hadCountdown ? cancelCountdownEffects() : Effects{};
    effects.push_back(Schedule{Timer::cooldownTimer(), *cooldownUntil_});
    return effects;
}

MeetingAutomationPolicy::Effects MeetingAutomationPolicy::recordingPaused() {
    if (!recording_ || recording_->isPaused) {
        return {};
    }
    recording_->isPaused = true;
    if (recording_->countdown && recording_->countdown->kind == StopReason::Kind::silence) {
        recording_->countdown.reset();
        return cancelCountdownEffects();
    }
    return {};
}

MeetingAutomationPolicy::Effects MeetingAutomationPolicy::recordingResumed() {
    if (recording_ && recording_->isPaused) {
        recording_->isPaused = false;
        // Time spent paused is not silence: measure afresh from the latest settled point.
        if (recording_->latestSettled) {
            recording_->lastSpeech = recording_->latestSettled;
        }
    }
    return {};
}

MeetingAutomationPolicy::Effects MeetingAutomationPolicy::speechHeard(Date through) {
    if (!recording_) {
        return {};
    }
    recording_->lastSpeech =
        recording_->lastSpeech ? std::max(*recording_->lastSpeech, through) : through;
    if (recording_->countdown && recording_->countdown->kind == StopReason::Kind::silence) {
        recording_->countdown.reset();
        return cancelCountdownEffects();
    }
    return {};
}

MeetingAutomationPolicy::Effects MeetingAutomationPolicy::transcriptSettled(Date through, Date at) {
    if (!recording_) {
        return {};
    }
    Recording& running = *recording_;
    running.latestSettled =
        running.latestSettled ? std::max(*running.latestSettled, through) : through;
    if (!running.lastSpeech) {
        running.lastSpeech = through;
        return {};
    }
    if (configuration_.stopsWhenCallEnds && !running.countdown && !running.stopRequested &&
        !running.isPaused && through - *running.lastSpeech >= configuration_.silenceLimit) {
        const Date deadline = at + configuration_.stopGrace;
        running.countdown = StopReason::silence();
        return {BeginCountdown{StopReason::silence(), deadline},
                Schedule{Timer::stopGraceTimer(), deadline}};
    }
    return {};
}

MeetingAutomationPolicy::Effects MeetingAutomationPolicy::keepRecording() {
    if (!recording_ || !recording_->countdown) {
        return {};
    }
    if (recording_->countdown->kind == StopReason::Kind::callEnded) {
        recording_->releasedApps.insert(recording_->tiedApps.begin(), recording_->tiedApps.end());
        recording_->tiedApps.clear();
    } else if (recording_->latestSettled) {
        recording_->lastSpeech = recording_->latestSettled;
    }
    recording_->countdown.reset();
    return cancelCountdownEffects();
}

bool MeetingAutomationPolicy::shouldRemind(const std::string& eventKey) const {
    if (promptedEvents_.contains(eventKey)) {
        return false;
    }
    if (!recording_ || !recording_->eventKey) {
        return true;
    }
    return *recording_->eventKey != eventKey;
}

void MeetingAutomationPolicy::reminderPosted(const std::string& eventKey, Date at) {
    markPrompted(eventKey, at);
}

bool MeetingAutomationPolicy::isPartOfRecording(UUID callID) const {
    if (!recording_) {
        return false;
    }
    return std::any_of(calls_.begin(), calls_.end(), [callID](const auto& entry) {
        return entry.second.id == callID && entry.second.handled;
    });
}

} // namespace vell

std::size_t std::hash<vell::MeetingAutomationPolicy::Timer>::operator()(
    const vell::MeetingAutomationPolicy::Timer& timer) const noexcept {
    using Kind = vell::MeetingAutomationPolicy::Timer::Kind;
    vell::ValueHasher hasher;
    hasher.add(static_cast<int>(timer.kind));
    if (timer.kind == Kind::prompt || timer.kind == Kind::callEnd) {
        hasher.add(timer.callID);
    }
    return hasher.result();
}
