#pragma once

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/UUID.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace vell {

// Decides, from observed facts, when to suggest taking notes for a call, when to withdraw the
// suggestion, which calls belong to the running recording, and when to count down to stopping
// it. No clock, timers or I/O: every input carries its dates and returns the effects the caller
// carries out in order. A plain value; its owner calls it on the main thread, one input at a
// time, applying one input's effects before sending the next.
class MeetingAutomationPolicy {
public:
    struct Configuration {
        // Post a call prompt when a call becomes due (else due calls are marked prompted only).
        bool suggestsNotes = true;
        // Auto-stop: enables both the call-ended and the silence countdown.
        bool stopsWhenCallEnds = true;
        // How long a call must have lasted before it may be prompted, in seconds.
        double promptDelay = 5;
        // A restart of the same application less than this after it ended is the same call;
        // also the delay of the call-end timer.
        double sameCallGap = 15;
        // Within `sameCallGap`, a restart at least this long after the end is a new meeting when
        // the calendar puts it in another event.
        double newMeetingGap = 5;
        // Length of an auto-stop countdown.
        double stopGrace = 15;
        // After a recording stops, prompts falling due wait this long.
        double cooldown = 10;
        // Transcript time without speech that starts the silence countdown.
        double silenceLimit = 900;

        friend bool operator==(const Configuration&, const Configuration&) = default;
    };

    struct StopReason {
        enum class Kind { callEnded, silence };
        Kind kind = Kind::silence;
        // The application whose end started a call-ended countdown; empty for silence.
        std::string appID;

        static StopReason callEnded(std::string appID) {
            return {Kind::callEnded, std::move(appID)};
        }
        static StopReason silence() { return {Kind::silence, {}}; }
        friend bool operator==(const StopReason&, const StopReason&) = default;
    };

    struct Timer {
        enum class Kind { prompt, callEnd, cooldown, stopGrace };
        Kind kind = Kind::cooldown;
        // The call of a prompt or call-end timer; the nil UUID otherwise.
        UUID callID;

        static Timer prompt(UUID id) { return {Kind::prompt, id}; }
        static Timer callEnd(UUID id) { return {Kind::callEnd, id}; }
        static Timer cooldownTimer() { return {Kind::cooldown, {}}; }
        static Timer stopGraceTimer() { return {Kind::stopGrace, {}}; }
        friend bool operator==(const Timer&, const Timer&) = default;
    };

    struct CallPrompt {
        UUID callID;
        std::string appID;
        // The event the prompted notes would belong to.
        std::optional<std::string> eventKey;
        friend bool operator==(const CallPrompt&, const CallPrompt&) = default;
    };

    // The instructions to the caller.
    struct Schedule { // arm (or re-arm) a one-shot timer
        Timer timer;
        Date at;
        friend bool operator==(const Schedule&, const Schedule&) = default;
    };
    struct Cancel { // disarm the timer armed for that value, if any
        Timer timer;
        friend bool operator==(const Cancel&, const Cancel&) = default;
    };
    struct Prompt { // offer to take notes for the call
        CallPrompt prompt;
        friend bool operator==(const Prompt&, const Prompt&) = default;
    };
    struct WithdrawPrompt { // remove the prompt offered for the call
        UUID callID;
        friend bool operator==(const WithdrawPrompt&, const WithdrawPrompt&) = default;
    };
    struct BeginCountdown { // show that the recording stops at the deadline
        StopReason reason;
        Date deadline;
        friend bool operator==(const BeginCountdown&, const BeginCountdown&) = default;
    };
    struct Stop { // stop the recording
        StopReason reason;
        friend bool operator==(const Stop&, const Stop&) = default;
    };
    struct CancelCountdown { // remove the countdown shown
        friend bool operator==(const CancelCountdown&, const CancelCountdown&) = default;
    };
    using Effect = std::variant<Schedule, Cancel, Prompt, WithdrawPrompt, BeginCountdown, Stop,
                                CancelCountdown>;
    using Effects = std::vector<Effect>;

    // The application's values.
    MeetingAutomationPolicy();
    explicit MeetingAutomationPolicy(Configuration configuration);

    const Configuration& configuration() const { return configuration_; }
    // The running recording's countdown; none without a recording or countdown.
    std::optional<StopReason> countdown() const;

    Effects configure(Configuration configuration);
    // `apps`: the call applications now using the microphone; `currentEventKey`: the calendar
    // event the moment belongs to.
    Effects inputChanged(const std::set<std::string>& apps, Date at,
                         const std::optional<std::string>& currentEventKey);
    // Timers must not be delivered before their date; an early one is dropped, not re-armed.
    Effects timerFired(const Timer& timer, Date at,
                       const std::optional<std::string>& currentEventKey);
    Effects recordingStarted(Date at, std::optional<UUID> promptedCallID,
                             const std::optional<std::string>& eventKey);
    Effects recordingStopped(Date at);
    Effects recordingPaused();
    Effects recordingResumed();
    Effects speechHeard(Date through);
    Effects transcriptSettled(Date through, Date at);
    Effects keepRecording();
    bool shouldRemind(const std::string& eventKey) const;
    void reminderPosted(const std::string& eventKey, Date at);
    bool isPartOfRecording(UUID callID) const;

private:
    struct Call {
        UUID id{};
        std::string appID{};
        Date startedAt{};
        std::optional<std::string> eventKey{};
        bool isActive = true;
        std::optional<Date> endedAt{};
        bool prompted = false;
        bool handled = false;
    };
    struct Recording {
        std::set<std::string> tiedApps{};
        std::set<std::string> releasedApps{};
        std::optional<std::string> eventKey{};
        std::optional<Date> lastSpeech{};
        std::optional<Date> latestSettled{};
        std::optional<StopReason> countdown{};
        bool stopRequested = false;
        bool isPaused = false;
    };

    Effects callStarted(const std::string& app, Date at, const std::optional<std::string>& key);
    Effects callStopped(const std::string& app, Date at);
    Effects promptIfDue(const std::string& app, Date at, const std::optional<std::string>& key);
    void markPrompted(const std::string& eventKey, Date at);
    Call* call(UUID id);
    Effects cancelCountdownEffects() const;

    Configuration configuration_;
    // Ordered by application identifier (code-point order), one call per application.
    std::map<std::string, Call> calls_;
    std::set<std::string> activeApps_;
    std::optional<Recording> recording_;
    std::optional<Date> cooldownUntil_;
    std::map<std::string, Date> promptedEvents_;
};

} // namespace vell

template <> struct std::hash<vell::MeetingAutomationPolicy::Timer> {
    std::size_t operator()(const vell::MeetingAutomationPolicy::Timer& timer) const noexcept;
};
