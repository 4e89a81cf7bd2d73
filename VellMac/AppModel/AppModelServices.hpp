#pragma once

// What the app model's core calls on the subsystems around it: the model availability center,
// and the operations of the features built on the app model (dictation, notes library, meetings,
// deferred transcription, model selection, calendar). Each is a narrow seam so the core can be
// built and tested before, and apart from, those features. Main thread; an empty hook is
// skipped.

#include "VellCore/Calendar/CalendarRefreshSchedule.hpp"
#include "VellCore/Concurrency/Subscription.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Models/ModelAvailability.hpp"

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace vell {

// The availability center as the app model's start-up drives it.
class AppModelAvailability {
public:
    virtual ~AppModelAvailability() = default;

    virtual void setRunPendingJobs(std::function<void()> hook) = 0;
    // Delivers the current map at once, then every new one.
    virtual Subscription
    subscribeAvailability(std::function<void(const ModelAvailabilityMap&)> callback) = 0;
    virtual ModelAvailabilityMap availability() const = 0;
    // Whether the center installs the model by itself; reconciled at once once started.
    virtual void setAutomaticInstallDesired(bool desired, const std::string& modelID) = 0;
    virtual void start(bool launchedByLoginItem) = 0;
    virtual void ensureInstalledOnLaunch(const std::string& modelID) = 0;
    virtual void setPrimaryModel(const std::string& modelID) = 0;
    virtual void warmOnLaunch(const std::string& modelID) = 0;
};

// The features' operations the core calls.
struct AppModelFeatures {
    // Deferred transcription.
    std::function<void()> runDeferredTranscriptions;
    std::function<void()> resumeDeferredTranscriptionsIfPossible;
    // Deferred work was interrupted and waits to be resumed.
    std::function<bool()> deferredTranscriptionNeedsResume;
    std::function<bool()> foregroundSpeechWorkPreventsDeferredTranscription;
    std::function<bool()> deferredJobRunnerExists;
    std::function<bool()> deferredJobHoldsModel;
    // Model selection.
    std::function<void(const ModelAvailabilityMap&)> applyAvailability;
    std::function<void(const std::set<std::string>& after, const ModelAvailabilityMap&)>
        queueCleanupModelInstall;
    std::function<void()> onMemoryPressure;
    // Work in flight that storage must not compete with (preparations, diarization).
    std::function<bool()> speechPreparationRunning;
    // Local data, loaded at start-up in this order.
    std::function<Task<void>()> reloadDictionary;
    std::function<Task<void>()> reloadSnippets;
    std::function<Task<void>()> seedWelcomeNoteIfNeeded;
    std::function<Task<void>()> reloadHistory; // with the current search query
    std::function<Task<void>()> reloadDictationStatistics;
    std::function<Task<void>()> reloadNotes; // with the current search query
    std::function<Task<void>()> reloadMeetings;
    std::function<Task<void>()> reloadMeetingAnalyses;
    std::function<Task<void>()> recoverInterruptedMeetings;
    // Meetings: open the meeting pill's note when it is loaded.
    std::function<void()> openMeetingNote;
    // The calendar refresh loop of one generation.
    std::function<Task<void>(std::optional<CalendarRefreshTrigger> trigger,
                             std::int64_t generation)>
        calendarLoop;
};

} // namespace vell
