#pragma once

// What the dictation screens read of the app model and the operations they call, in one
// interface: the pages never talk to a store. The application implements it over `AppModel`
// (microphones, permissions, phases and the shortcut listener come straight from it); tests
// implement it with a fake. Main thread only.

#include "VellCore/Concurrency/Published.hpp"
#include "VellCore/Dictation/AppDictationStyleOverride.hpp"
#include "VellCore/Dictation/DictationStyle.hpp"
#include "VellCore/Dictation/Snippet.hpp"
#include "VellCore/Models/ASRModelDescriptor.hpp"
#include "VellCore/Models/ModelAvailability.hpp"
#include "VellCore/Records/DictationStatistics.hpp"
#include "VellCore/Records/DictionaryTerm.hpp"
#include "VellCore/Records/HistoryPage.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Dictation/DictationDeliveryFeedback.hpp"
#include "VellModelStore/Summary/PreparationSummary.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class AppSettings;

// Called once a store write ends: nothing on success, else the error's description.
using StoreCompletion = std::function<void(const std::optional<std::string>& error)>;

class DictationScreensModel {
public:
    virtual ~DictationScreensModel() = default;

    // Fires after any of the values below changed (possibly several times for one change).
    virtual Subscription subscribeChanges(std::function<void()> changed) = 0;
    virtual AppSettings& settings() = 0;

    // ---- State the app model publishes
    virtual DictationPhase phase() const = 0;
    virtual MeetingCapturePhase meetingPhase() const = 0;
    virtual PermissionSnapshot permissions() const = 0;
    virtual HotkeyListenerStatus hotkeyListenerStatus() const = 0;
    virtual std::vector<MicrophoneDevice> microphoneDevices() const = 0;
    virtual void refreshMicrophoneDevices() = 0;
    virtual void requestAccessibilityPermission() = 0;

    // ---- Dictation history and delivery
    virtual std::vector<DictationHistoryRow> history() const = 0;
    virtual bool historyIsLoading() const = 0;
    virtual bool historyHasMore() const = 0;
    virtual bool historyReachedWindowLimit() const = 0;
    virtual std::optional<std::string> loadedHistorySearchQuery() const = 0;
    virtual DictationStatistics dictationStatistics() const = 0;
    virtual std::optional<DictationDeliveryFeedback> lastDictationDelivery() const = 0;
    // The model work under way (downloads, checks, warm-ups, failures); none when idle.
    virtual std::optional<PreparationSummary> ambientPreparation() const = 0;
    virtual void reloadHistoryIfNeeded(const std::string& query) = 0;
    virtual void loadMoreHistory() = 0;
    virtual void deleteHistoryRecord(const DictationHistoryRow& row) = 0;
    virtual void copyTranscript(const std::string& text) = 0;

    // ---- Vocabulary
    virtual std::optional<ASRModelDescriptor> selectedDescriptor() const = 0;
    virtual void setCustomVocabularyEnabled(bool enabled) = 0;
    virtual void setScreenContextVocabularyEnabled(bool enabled) = 0;
    virtual void setDictionaryStrength(int value) = 0;

    // ---- Dictionary: `done` runs once the store has written (or failed) and the list reloaded.
    virtual std::vector<DictionaryTerm> dictionaryTerms() const = 0;
    virtual std::vector<DictionaryTerm> dictionaryTermsForDisplay() const = 0;
    virtual std::string dictionaryMessage() const = 0;
    virtual void addDictionaryTerm(const std::string& canonical, StoreCompletion done) = 0;
    virtual void updateDictionaryTerm(const DictionaryTerm& term, const std::string& canonical,
                                      StoreCompletion done) = 0;
    virtual void deleteDictionaryTerm(const DictionaryTerm& term) = 0;

    // ---- Snippets: a failed add or update reaches `done`, not `snippetMessage`.
    virtual std::vector<Snippet> snippets() const = 0;
    virtual std::string snippetMessage() const = 0;
    virtual void addSnippet(const std::string& trigger, const std::string& expansion,
                            StoreCompletion done) = 0;
    virtual void updateSnippet(const Snippet& snippet, const std::string& trigger,
                               const std::string& expansion, StoreCompletion done) = 0;
    virtual void deleteSnippet(const Snippet& snippet) = 0;

    // ---- Writing styles
    virtual ModelAvailabilityMap modelAvailability() const = 0;
    virtual void selectDictationStyle(DictationStyle style) = 0;
    virtual void setAppDictationStyleOverride(const AppDictationStyleOverride& rule) = 0;
    virtual bool hasConfiguredStyledDictationRule() const = 0;
    virtual void releaseCleanupResourcesNowIfIdle() = 0;
};

} // namespace vell
