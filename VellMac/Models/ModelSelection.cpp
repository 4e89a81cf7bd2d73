#include "VellMac/Models/ModelSelection.hpp"

#include "VellCore/Models/ModelIDs.hpp"
#include "VellCore/Models/ModelRecommender.hpp"
#include "VellCore/Protocols/ASREngine.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Models/ModelStoreAccess.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"

#include <algorithm>
#include <cctype>

namespace vell {
namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool stylesAvailableFor(const std::string& language) {
    return isAvailable(DictationStyle::formal, std::optional<std::string_view>(language));
}

} // namespace

std::shared_ptr<ModelSelection> ModelSelection::make(Environment environment) {
    return std::shared_ptr<ModelSelection>(new ModelSelection(std::move(environment)));
}

ModelSelection::ModelSelection(Environment environment) : env_(std::move(environment)) {}

void ModelSelection::connectFeatures(AppModelFeatures& features,
                                     std::weak_ptr<ModelSelection> weak) {
    features.applyAvailability = [weak](const ModelAvailabilityMap& map) {
        if (const auto self = weak.lock()) {
            self->applyAvailability(map);
        }
    };
    features.queueCleanupModelInstall = [weak](const std::set<std::string>& after,
                                               const ModelAvailabilityMap& map) {
        if (const auto self = weak.lock()) {
            self->queueCleanupModelInstall(after, map);
        }
    };
    features.onMemoryPressure = [weak] {
        if (const auto self = weak.lock()) {
            self->releaseOptionalModelResourcesForMemoryPressure();
        }
    };
}

void ModelSelection::attach(const std::shared_ptr<AppModel>& model) {
    model_ = model;
}

void ModelSelection::record(std::string_view kind, const std::string& detail) const {
    if (env_.recordEvent) {
        env_.recordEvent(kind, detail);
    }
}

bool ModelSelection::captureIsQuiet() const {
    const auto m = model();
    return m && !m->phase.get().isBusy() && !m->meetingPhase.get().isBusy();
}

void ModelSelection::setReadiness(const std::string& modelID, EngineReadiness readiness) {
    if (const auto m = model()) {
        auto map = m->modelReadiness.get();
        map[modelID] = std::move(readiness);
        m->modelReadiness = std::move(map);
    }
}

// ---- Views of the selection ---------------------------------------------------------------------

std::optional<ASRModelDescriptor> ModelSelection::selectedDescriptor() const {
    const std::string& selected = env_.settings.selectedASRModelID.get();
    for (const auto& descriptor : env_.modelDescriptors) {
        if (descriptor.id == selected) {
            return descriptor;
        }
    }
    return std::nullopt;
}

bool ModelSelection::selectedModelIsDownloaded() const {
    return env_.store->isInstalled(env_.settings.selectedASRModelID.get());
}

bool ModelSelection::selectedModelSupportsCustomVocabulary() const {
    return preferredVocabularyStrategy(selectedDescriptor()).has_value();
}

bool ModelSelection::selectedModelSupportsScreenVocabulary() const {
    const auto descriptor = selectedDescriptor();
    return descriptor && descriptor->resolvedVocabularyCapabilities().supportsScreenVocabulary();
}

bool ModelSelection::dictionaryTermsCanApply() const {
    return env_.settings.vocabularyPolicy.get() == VocabularyPolicy::automatic &&
           selectedModelSupportsCustomVocabulary();
}

VocabularyPolicy ModelSelection::dictationVocabularyPolicy() const {
    if (env_.settings.vocabularyPolicy.get() == VocabularyPolicy::automatic) {
        return VocabularyPolicy::automatic;
    }
    // Screen terms alone switch vocabulary on for a dictation.
    if (env_.settings.screenContextVocabularyEnabled.get() &&
        selectedModelSupportsScreenVocabulary()) {
        return VocabularyPolicy::automatic;
    }
    return VocabularyPolicy::disabled;
}

std::string ModelSelection::dictionaryStatusDescription() const {
    if (env_.settings.vocabularyPolicy.get() != VocabularyPolicy::automatic) {
        return "Custom vocabulary is off.";
    }
    const auto descriptor = selectedDescriptor();
    if (!descriptor) {
        return "Choose a transcription model first.";
    }
    if (selectedModelSupportsCustomVocabulary()) {
        return "Names and technical terms Vell One should spell your way.";
    }
    return descriptor->displayName + " does not support custom vocabulary.";
}

// ---- Choosing the model and the language --------------------------------------------------------

void ModelSelection::selectASRModel(const std::string& modelID) {
    const auto m = model();
    if (!m || !m->canSwitchASRModel.get()) {
        return;
    }
    const bool offered =
        std::any_of(env_.modelDescriptors.begin(), env_.modelDescriptors.end(),
                    [&](const ASRModelDescriptor& descriptor) { return descriptor.id == modelID; });
    if (!offered) {
        return;
    }
    env_.settings.selectedASRModelID = modelID;
    env_.store->setPrimaryModel(modelID);
    std::vector<std::string> others;
    for (const auto& [id, task] : proactiveASRLoadTasks) {
        if (id != modelID) {
            others.push_back(id);
        }
    }
    for (const auto& id : others) {
        dropProactiveLoad(id);
    }
    if (const auto resident = engine(modelID)) {
        // The resident engine may be replaced while it answers: only the very same object's
        // answer is written.
        spawn(env_.main, [weak = weak_from_this(), resident, modelID]() -> Task<void> {
            const EngineReadiness readiness = co_await resident->readiness();
            const auto self = weak.lock();
            const auto m = self ? self->model() : nullptr;
            if (m && m->asrEngineResidence && m->asrEngineResidence->engine == resident) {
                self->setReadiness(modelID, readiness);
            }
        });
    }
    proactivelyLoadASRIfNeeded(modelID);
}

void ModelSelection::switchSelectedModel(const std::string& modelID) {
    env_.settings.selectedASRModelID = modelID;
    env_.store->setPrimaryModel(modelID);
    (void)engine(modelID);
    proactivelyLoadASRIfNeeded(modelID);
}

void ModelSelection::selectTranscriptionLanguage(const std::string& language) {
    const auto m = model();
    if (!m || !m->canSwitchASRModel.get()) {
        return;
    }
    const bool stylesAvailable = stylesAvailableFor(language);
    env_.settings.transcriptionLanguage = language;
    std::vector<std::string> languages;
    if (const auto descriptor = selectedDescriptor()) {
        languages = descriptor->supportedLanguages.value_or(descriptor->languages);
    }
    const bool spoken = std::any_of(languages.begin(), languages.end(), [&](const auto& entry) {
        return equalIgnoringCase(entry, language);
    });
    if (!spoken) {
        const auto recommendation = ModelRecommender::recommended(
            env_.modelDescriptors,
            ModelRecommendationInput{language, env_.hostMacOSMajorVersion, env_.physicalMemoryBytes,
                                     PrimaryCaptureTask::shortDictation});
        if (recommendation) {
            const std::string previous = env_.settings.selectedASRModelID.get();
            record("language_changed_model",
                   "language=" + language + " from=" + previous + " to=" + recommendation->id());
            switchSelectedModel(recommendation->id());
        }
    }
    replanCleanupModel(stylesAvailable);
}

void ModelSelection::withdrawCleanupInstallWish() {
    if (const auto m = model()) {
        m->pendingCleanupInstallDependencies.reset();
    }
    env_.store->setAutomaticInstallDesired(
        false, std::string(ModelManifestCatalog::dictationCleanupModelID));
}

void ModelSelection::replanCleanupModel(bool stylesAvailable) {
    withdrawCleanupInstallWish();
    if (stylesAvailable) {
        queueCleanupModelInstall({env_.settings.selectedASRModelID.get(),
                                  std::string(ModelManifestCatalog::voiceActivityModelID)},
                                 env_.store->availability());
    }
}

// ---- Vocabulary settings ------------------------------------------------------------------------

void ModelSelection::setCustomVocabularyEnabled(bool enabled) {
    if (!captureIsQuiet()) {
        return;
    }
    if (enabled && env_.settings.dictionaryStrength.get().isDisabled()) {
        env_.settings.dictionaryStrength = DictionaryStrength::balanced();
    }
    env_.settings.vocabularyPolicy =
        enabled ? VocabularyPolicy::automatic : VocabularyPolicy::disabled;
}

void ModelSelection::setScreenContextVocabularyEnabled(bool enabled) {
    if (!enabled) {
        if (env_.settings.screenContextVocabularyEnabled.get()) {
            env_.settings.screenContextVocabularyEnabled = false;
        }
        return;
    }
    if (!selectedModelSupportsScreenVocabulary()) {
        return;
    }
    if (env_.settings.dictionaryStrength.get().isDisabled()) {
        env_.settings.dictionaryStrength = DictionaryStrength::balanced();
    }
    env_.settings.screenContextVocabularyEnabled = true;
    if (const auto m = model()) {
        m->requestAccessibilityPermission();
    }
}

void ModelSelection::setDictionaryStrength(std::int64_t value) {
    if (captureIsQuiet()) {
        env_.settings.dictionaryStrength = DictionaryStrength(value);
    }
}

// ---- Engine residence ---------------------------------------------------------------------------

std::shared_ptr<ASREngine> ModelSelection::engine(const std::string& modelID) {
    const auto m = model();
    if (!m) {
        return nullptr;
    }
    const std::function<std::shared_ptr<ASREngine>()> make = [&]() -> std::shared_ptr<ASREngine> {
        const auto& factory = m->asrEngineFactory();
        if (!factory) {
            return nullptr;
        }
        return factory(
            modelID, env_.store->installFolder(modelID),
            env_.store->installFolder(std::string(VocabularyModelIDs::parakeetCTC110MBooster)),
            env_.store->installFolder(std::string(VocabularyModelIDs::parakeetV2TurboBiasJoint)));
    };
    return residentEngine(m->asrEngineResidence, modelID, make, env_.main);
}

} // namespace vell
