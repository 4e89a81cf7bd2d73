#pragma once

// The app model's model-selection members: choosing the recognition model, the transcription
// language and the vocabulary options; preparing, loading in the background and repairing the
// recognition model; the clean-up model's held-back install, retry and repair; the
// voice-detection and diarization models; turning each availability map into readiness texts;
// removing downloaded models and releasing optional models under memory pressure.
//
// Main thread only. It publishes through the app model's properties; its own bookkeeping (load
// generations, repair flags) lives here. Tasks hold it and the app model weakly. Engine calls
// hop to the engines' executors; progress callbacks may come from any thread and only schedule
// work on the main executor. Refused operations are silent no-ops; user-visible failures travel
// as readiness texts or the dictation phase.

#include "VellCore/Concurrency/MainExecutor.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Dictation/AppDictationStyleOverride.hpp"
#include "VellCore/Dictation/DictationStyle.hpp"
#include "VellCore/Dictation/VocabularyPolicy.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Models/ASRModelDescriptor.hpp"
#include "VellCore/Models/DiarizationModelDescriptor.hpp"
#include "VellCore/Models/EngineReadiness.hpp"
#include "VellCore/Models/ModelAssetState.hpp"
#include "VellCore/Models/ModelAvailability.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

class AppModel;
class AppSettings;
class ASREngine;
class DiarizationEngine;
class ModelStoreAccess;
class StreamingVoiceActivityEngine;
struct AppModelFeatures;

class ModelSelection : public std::enable_shared_from_this<ModelSelection> {
public:
    struct Environment {
        MainExecutor& main;
        AppSettings& settings;
        std::shared_ptr<ModelStoreAccess> store;
        // The offered models: the registry's descriptors and the offered diarization models.
        std::vector<ASRModelDescriptor> modelDescriptors;
        std::vector<DiarizationModelDescriptor> diarizationDescriptors;
        // None: the voice-detection model is never loaded here.
        std::shared_ptr<StreamingVoiceActivityEngine> vadEngine;
        // The local event log (kind, detail).
        std::function<void(std::string_view, std::string_view)> recordEvent;
        std::function<Date()> now;
        // The host facts the model recommender weighs.
        std::int64_t hostMacOSMajorVersion = 0;
        std::int64_t physicalMemoryBytes = 0;
        // Neighbouring features; an empty hook answers false or does nothing.
        std::function<bool()> analysisRunning;
        // Foreground speech work or a deferred job uses the resident recognition engine.
        std::function<bool()> speechWorkHoldsModel;
        std::function<void()> languageModelMemoryPressure;
    };

    static std::shared_ptr<ModelSelection> make(Environment environment);
    ModelSelection(const ModelSelection&) = delete;
    ModelSelection& operator=(const ModelSelection&) = delete;

    // The app model's hooks this object serves (availability maps, the clean-up queue, memory
    // pressure); fill them before the app model is made.
    static void connectFeatures(AppModelFeatures& features, std::weak_ptr<ModelSelection> weak);
    // The app model whose state these members keep; held weakly.
    void attach(const std::shared_ptr<AppModel>& model);

    const std::vector<ASRModelDescriptor>& modelDescriptors() const {
        return env_.modelDescriptors;
    }
    const std::vector<DiarizationModelDescriptor>& diarizationDescriptors() const {
        return env_.diarizationDescriptors;
    }

    // ---- Recognition model selection and vocabulary settings ---------------------------------
    std::optional<ASRModelDescriptor> selectedDescriptor() const;
    bool selectedModelIsDownloaded() const;
    bool selectedModelSupportsCustomVocabulary() const;
    bool selectedModelSupportsScreenVocabulary() const;
    bool dictionaryTermsCanApply() const;
    VocabularyPolicy dictationVocabularyPolicy() const;
    std::string dictionaryStatusDescription() const;
    void selectASRModel(const std::string& modelID);
    void selectTranscriptionLanguage(const std::string& language);
    void setCustomVocabularyEnabled(bool enabled);
    void setScreenContextVocabularyEnabled(bool enabled);
    void setDictionaryStrength(std::int64_t value);

    // ---- Preparing, loading and repairing the recognition model ------------------------------
    void prepareSelectedModel();
    void prepareModel(const std::string& modelID);
    void proactivelyLoadASRIfNeeded(const std::string& modelID);
    bool isCurrentProactiveASRLoad(const std::string& modelID, const UUID& generation,
                                   const std::shared_ptr<ASREngine>& engine) const;
    void recordASRLoadFailure(const std::string& modelID, const std::exception_ptr& error);
    void repairInstalledASRModel(const std::string& modelID);
    void cancelModelDownload(const std::string& modelID);
    // The resident engine for the model, made (and made resident) through the app model's
    // factory with the model's install folder and the two vocabulary models' folders.
    std::shared_ptr<ASREngine> engine(const std::string& modelID);

    // ---- Clean-up model installation ---------------------------------------------------------
    void queueCleanupModelInstall(const std::set<std::string>& after,
                                  const ModelAvailabilityMap& map);
    void installPendingCleanupModelIfDependenciesAreInstalled(const ModelAvailabilityMap& map);
    std::optional<std::string> cleanupModelInstallWaitMessage() const;
    bool isCleanupModelDownloaded() const;
    void retryCleanupModelInstall();
    void beginPendingCleanupModelRepairIfPossible();
    // The observer of the dictation's processing task: it was set before, it is set now.
    void processingTaskChanged(bool wasRunning, bool isRunning);
    void selectDictationStyle(DictationStyle style);
    void setAppDictationStyleOverride(const AppDictationStyleOverride& override);

    // ---- Voice-detection model ---------------------------------------------------------------
    bool isVADModelDownloaded() const;
    void applyVADAvailability(const ModelAssetState& state);
    void prepareSpeechDetectionModel();

    // ---- Diarization model -------------------------------------------------------------------
    std::optional<DiarizationModelDescriptor> selectedDiarizationDescriptor() const;
    bool isDiarizationModelDownloaded(const std::string& modelID) const;
    bool canSwitchDiarizationModel() const;
    void selectDiarizationModel(const std::optional<std::string>& modelID);
    void applyDiarizationAvailability(const ModelAssetState& state, const std::string& modelID);
    void prepareSelectedDiarizationModel();
    std::shared_ptr<DiarizationEngine> diarizationEngine(const std::string& modelID);
    Task<void> releaseDiarizationResources(std::string modelID,
                                           std::shared_ptr<DiarizationEngine> engine);

    // ---- Availability, supporting models, removal, memory pressure ---------------------------
    void applyAvailability(const ModelAvailabilityMap& map);
    void prepareSupportingModels();
    bool canRemoveDownloadedModels() const;
    void removeDownloadedModel(const std::string& modelID);
    void releaseOptionalModelResourcesForMemoryPressure();

    // ---- Bookkeeping (read by the app model's other features and by tests) -------------------
    std::map<std::string, TaskHandle<void>> proactiveASRLoadTasks;
    std::map<std::string, UUID> proactiveASRLoadGenerations;
    std::set<std::string> asrModelsNeedingAssetRepair;
    std::optional<std::string> pendingCleanupModelRepairID;
    bool cleanupModelRepairInFlight = false;
    bool cleanupModelRepairObservedBusy = false;
    // The dictation road's tasks (its own, set through `processingTaskChanged`).
    bool processingTaskRunning = false;
    bool recordingStartupRunning = false;
    std::optional<TaskHandle<void>> diarizationTask;

    // The texts these members show.
    static constexpr std::string_view modelNotInThisVersion =
        "This model is not available in this version of Vell One.";
    static constexpr std::string_view repairUnavailable = "Model repair is unavailable.";
    static constexpr std::string_view filesNeedChecking = "Model files need to be checked.";
    static constexpr std::string_view removalFailed = "Couldn\u2019t remove this model. Try again.";

private:
    explicit ModelSelection(Environment environment);
    std::shared_ptr<AppModel> model() const { return model_.lock(); }
    bool captureIsQuiet() const;
    void setReadiness(const std::string& modelID, EngineReadiness readiness);
    void dropProactiveLoad(const std::string& modelID);
    void replanCleanupModel(bool stylesAvailable);
    bool stylesAvailableForTranscriptionLanguage() const;
    bool styleCanBeChosen(DictationStyle style) const;
    void releaseCleanupIfNoStyledRule();
    // Asks the resident clean-up engine to release its model unless it is being prepared.
    void releaseCleanupResourcesNowIfIdle();
    void withdrawCleanupInstallWish();
    void switchSelectedModel(const std::string& modelID);
    void record(std::string_view kind, const std::string& detail) const;
    static Task<void> proactiveLoad(std::weak_ptr<ModelSelection> weak,
                                    std::shared_ptr<ASREngine> engine, UUID generation,
                                    std::string modelID);
    static Task<void> diarizationPreparation(std::weak_ptr<ModelSelection> weak,
                                             std::shared_ptr<DiarizationEngine> engine,
                                             std::string modelID);
    void applyDiarizationProgress(const std::string& modelID,
                                  const ModelPreparationProgress& progress);

    Environment env_;
    std::weak_ptr<AppModel> model_;
};

} // namespace vell
