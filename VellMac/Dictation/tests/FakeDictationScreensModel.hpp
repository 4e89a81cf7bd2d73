#pragma once

// The app model as the dictation screens see it, held in plain fields: tests set the state,
// call `changed()`, and read which operations ran. Store writes complete when the test says.

#include "VellMac/Dictation/DictationScreensModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"

#include <deque>
#include <string>
#include <vector>

namespace vell::testing {

class FakeDictationScreensModel final : public DictationScreensModel {
public:
    explicit FakeDictationScreensModel(AppSettings& settings) : settings_(settings) {}

    // ---- State
    DictationPhase phaseValue;
    MeetingCapturePhase meetingPhaseValue;
    PermissionSnapshot permissionsValue;
    HotkeyListenerStatus hotkeyStatus{HotkeyListenerStatus::Case::listening};
    std::vector<MicrophoneDevice> devices;
    std::vector<DictationHistoryRow> rows;
    bool isLoading = false, hasMore = false, reachedLimit = false;
    std::optional<std::string> loadedQuery = std::string();
    DictationStatistics statistics;
    std::optional<DictationDeliveryFeedback> delivery;
    std::optional<PreparationSummary> ambient;
    std::optional<ASRModelDescriptor> descriptor;
    std::vector<DictionaryTerm> terms;
    std::string termMessage;
    std::vector<Snippet> snippetList;
    std::string snippetFailure;
    ModelAvailabilityMap availability;
    bool styledRule = false;
    bool acceptsStyles = true;

    // ---- What ran
    std::vector<std::string> calls;
    // The completions of store writes not yet answered, oldest first.
    std::deque<StoreCompletion> pendingWrites;

    void changed() { changes_.set(++generation_); }
    // Answers the oldest write.
    void finishWrite(std::optional<std::string> error = std::nullopt) {
        StoreCompletion done = std::move(pendingWrites.front());
        pendingWrites.pop_front();
        done(error);
    }

    Subscription subscribeChanges(std::function<void()> callback) override {
        return changes_.subscribe([callback = std::move(callback)](const int&) { callback(); });
    }
    AppSettings& settings() override { return settings_; }
    DictationPhase phase() const override { return phaseValue; }
    MeetingCapturePhase meetingPhase() const override { return meetingPhaseValue; }
    PermissionSnapshot permissions() const override { return permissionsValue; }
    HotkeyListenerStatus hotkeyListenerStatus() const override { return hotkeyStatus; }
    std::vector<MicrophoneDevice> microphoneDevices() const override { return devices; }
    void refreshMicrophoneDevices() override { calls.push_back("refreshMicrophoneDevices"); }
    void requestAccessibilityPermission() override {
        calls.push_back("requestAccessibilityPermission");
    }
    std::vector<DictationHistoryRow> history() const override { return rows; }
    bool historyIsLoading() const override { return isLoading; }
    bool historyHasMore() const override { return hasMore; }
    bool historyReachedWindowLimit() const override { return reachedLimit; }
    std::optional<std::string> loadedHistorySearchQuery() const override { return loadedQuery; }
    DictationStatistics dictationStatistics() const override { return statistics; }
    std::optional<DictationDeliveryFeedback> lastDictationDelivery() const override {
        return delivery;
    }
    std::optional<PreparationSummary> ambientPreparation() const override { return ambient; }
    void reloadHistoryIfNeeded(const std::string& query) override {
        calls.push_back("reloadHistory:" + query);
    }
    void loadMoreHistory() override { calls.push_back("loadMoreHistory"); }
    void deleteHistoryRecord(const DictationHistoryRow& row) override {
        calls.push_back("deleteHistory:" + row.finalTranscript);
    }
    void copyTranscript(const std::string& text) override { calls.push_back("copy:" + text); }
    std::optional<ASRModelDescriptor> selectedDescriptor() const override { return descriptor; }
    void setCustomVocabularyEnabled(bool enabled) override {
        calls.push_back(std::string("customVocabulary:") + (enabled ? "on" : "off"));
    }
    void setScreenContextVocabularyEnabled(bool enabled) override {
        calls.push_back(std::string("screenContext:") + (enabled ? "on" : "off"));
    }
    void setDictionaryStrength(int value) override {
        calls.push_back("strength:" + std::to_string(value));
    }
    std::vector<DictionaryTerm> dictionaryTerms() const override { return terms; }
    std::vector<DictionaryTerm> dictionaryTermsForDisplay() const override {
        return DictionaryTerm::displayOrder(terms, text::Locale("en_US"));
    }
    std::string dictionaryMessage() const override { return termMessage; }
    void addDictionaryTerm(const std::string& canonical, StoreCompletion done) override {
        calls.push_back("addTerm:" + canonical);
        pendingWrites.push_back(std::move(done));
    }
    void updateDictionaryTerm(const DictionaryTerm& term, const std::string& canonical,
                              StoreCompletion done) override {
        calls.push_back("updateTerm:" + term.canonical + "->" + canonical);
        pendingWrites.push_back(std::move(done));
    }
    void deleteDictionaryTerm(const DictionaryTerm& term) override {
        calls.push_back("deleteTerm:" + term.canonical);
    }
    std::vector<Snippet> snippets() const override { return snippetList; }
    std::string snippetMessage() const override { return snippetFailure; }
    void addSnippet(const std::string& trigger, const std::string& expansion,
                    StoreCompletion done) override {
        calls.push_back("addSnippet:" + trigger + "=" + expansion);
        pendingWrites.push_back(std::move(done));
    }
    void updateSnippet(const Snippet& snippet, const std::string& trigger,
                       const std::string& expansion, StoreCompletion done) override {
        calls.push_back("updateSnippet:" + snippet.trigger + "->" + trigger + "=" + expansion);
        pendingWrites.push_back(std::move(done));
    }
    void deleteSnippet(const Snippet& snippet) override {
        calls.push_back("deleteSnippet:" + snippet.trigger);
    }
    ModelAvailabilityMap modelAvailability() const override { return availability; }
    // Accepted styles are stored as the model would store them.
    void selectDictationStyle(DictationStyle style) override {
        calls.push_back("selectStyle:" + std::string(rawValue(style)));
        if (acceptsStyles) {
            settings_.dictationStyle = style;
        }
    }
    void setAppDictationStyleOverride(const AppDictationStyleOverride& rule) override {
        calls.push_back("setAppStyle:" + rule.bundleIdentifier + "=" +
                        std::string(rawValue(rule.style)));
        if (acceptsStyles) {
            settings_.setAppDictationStyleOverride(rule);
        }
    }
    bool hasConfiguredStyledDictationRule() const override { return styledRule; }
    void releaseCleanupResourcesNowIfIdle() override { calls.push_back("releaseCleanup"); }

private:
    AppSettings& settings_;
    Published<int> changes_{0};
    int generation_ = 0;
};

} // namespace vell::testing
