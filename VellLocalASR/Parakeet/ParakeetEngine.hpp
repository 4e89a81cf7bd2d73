#pragma once

// The recognition engine of the five Parakeet models, over the on-device speech engine. It
// loads one installed model set once (however many callers ask at the same time), chooses and
// prepares the vocabulary road for each session, and keeps the prepared vocabularies in two
// caches. The user's dictionary never fails a session: when vocabulary cannot be prepared, the
// session is still made and its plan says why.
//
// Threading: an actor; `descriptor()` never changes and may be read from any thread, every
// other member runs on the engine's serial executor. Loads run on a background executor.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Protocols/ASREngine.hpp"
#include "VellLocalASR/Parakeet/ParakeetSession.hpp"
#include "VellLocalASR/Parakeet/ParakeetVocabulary.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vell {

// The loaded recognisers of one engine.
struct ParakeetSessionManagers {
    std::shared_ptr<platform::ParakeetRecognizer> primary;
    std::shared_ptr<platform::ParakeetModelSet> models;
    platform::RecognizerSettings config;
    // Made on the first decoder-road session that carries screen or application terms.
    std::shared_ptr<platform::ParakeetRecognizer> screen;
};

class ParakeetEngine final : public ASREngine {
public:
    static constexpr const char* adapterVersion = "VellSpeech@7";
    static constexpr bool turboBiasJointWasDropped = false;
    static constexpr std::int64_t screenTermLimit = 50;

    // What the engine runs on; everything referenced outlives the engine.
    struct Environment {
        platform::SpeechEngine& speech;
        Executor& target;     // under the engine's serial executor
        Executor& background; // runs the model loads
        const Clock& clock;   // measures preparation time
        std::function<Date()> wallTime = [] { return Date::now(); };
        // Decodes the auxiliary CTC frames; null: the shared compute pool.
        Executor* compute = nullptr;
    };

    ParakeetEngine(ASRModelDescriptor descriptor, std::filesystem::path modelDirectory,
                   std::optional<std::filesystem::path> auxiliaryVocabularyDirectory,
                   std::optional<std::filesystem::path> turboBiasVocabularyDirectory,
                   Environment environment);
    ~ParakeetEngine() override;

    Executor& executor() override { return executor_; }
    const ASRModelDescriptor& descriptor() const override { return descriptor_; }
    platform::ParakeetModelVersion modelVersion() const { return modelVersion_; }

    Task<EngineReadiness> readiness() override;
    // Loads the model set unless loaded; joins a load in flight. Fails with the speech
    // engine's error unchanged.
    Task<void> prepare(ModelPreparationProgressHandler progress) override;
    Task<std::shared_ptr<ASRTranscriptionSession>>
    prepareSession(ASRSessionConfiguration configuration,
                   ModelPreparationProgressHandler progress) override;
    Task<void> releaseResources() override;

    // ---- vocabulary preparation (engine executor) -----------------------------------------
    Task<std::shared_ptr<const PreparedAuxiliaryVocabulary>>
    prepareAuxiliaryVocabulary(std::string revision, std::vector<WeightedVocabularyTerm> terms,
                               DictionaryStrength strength, bool cacheable);
    Task<std::shared_ptr<platform::PhraseBoostingContext>>
    prepareTurboBiasVocabulary(std::string revision, std::vector<WeightedVocabularyTerm> terms,
                               DictionaryStrength strength,
                               std::shared_ptr<platform::ParakeetRecognizer> manager,
                               bool cacheable);
    Task<AuxiliaryVocabularyBase> prepareAuxiliaryBase();

    // The strategy for a session; throws VellError (vocabularyFailure) when the wanted
    // mechanism has no available strategy. Never tries another mechanism.
    VocabularyStrategyDescriptor
    selectedStrategy(std::optional<VocabularyMechanism> requestedMechanism,
                     const std::string& dictionaryRevision) const;
    std::optional<platform::SpeechLanguage>
    languageHint(const std::optional<std::string>& language) const;

    static platform::ParakeetModelVersion modelVersionFor(std::string_view modelID);
    static platform::RecognizerSettings primaryASRConfig(platform::ParakeetModelVersion version);
    static MeetingRecognitionPolicy meetingPolicy();
    // The coupled model to blame for a vocabulary failure: none for the engine's own refusals
    // and the speech engine's phrase-boosting error.
    static std::optional<std::string>
    failedVocabularyResourceModelID(const std::exception_ptr& error,
                                    const VocabularyStrategyDescriptor& strategy);

    // For tests: the caches' insertion orders.
    const std::vector<VocabularyCacheKey>& vocabularyCacheOrder() const {
        return vocabularyCache_.order();
    }
    const std::vector<VocabularyCacheKey>& turboBiasCacheOrder() const {
        return turboBiasCache_.order();
    }

private:
    using ManagersHandle = TaskHandle<std::shared_ptr<ParakeetSessionManagers>>;
    using BaseHandle = TaskHandle<AuxiliaryVocabularyBase>;

    struct Request; // one session request's composed inputs
    // The loads run apart from the engine and may outlive it: they hold only what they are
    // given (the speech engine outlives every engine).
    static Task<std::shared_ptr<ParakeetSessionManagers>>
    loadManagers(platform::SpeechEngine& speech, std::filesystem::path directory,
                 platform::ParakeetModelVersion version);
    static Task<AuxiliaryVocabularyBase> loadAuxiliaryBase(platform::SpeechEngine& speech,
                                                           std::filesystem::path directory,
                                                           Executor* compute);
    Task<std::shared_ptr<ParakeetSession>>
    prepareWithStrategy(const Request& request, VocabularyStrategyDescriptor strategy,
                        ModelPreparationProgressHandler progress);
    ParakeetSessionSetup baseSetup(const Request& request) const;
    ParakeetSessionEnvironment sessionEnvironment() const;

    const ASRModelDescriptor descriptor_;
    const platform::ParakeetModelVersion modelVersion_;
    const std::filesystem::path modelDirectory_;
    const std::optional<std::filesystem::path> auxiliaryVocabularyDirectory_;
    const std::optional<std::filesystem::path> turboBiasVocabularyDirectory_;
    Environment environment_;

    std::shared_ptr<ParakeetSessionManagers> managers_;
    std::optional<ManagersHandle> preparationTask_;
    std::optional<AuxiliaryVocabularyBase> auxiliaryBase_;
    std::optional<BaseHandle> auxiliaryPreparationTask_;
    InsertionOrderCache<std::shared_ptr<const PreparedAuxiliaryVocabulary>> vocabularyCache_{
        ParakeetVocabulary::auxiliaryCacheCapacity};
    InsertionOrderCache<std::shared_ptr<platform::PhraseBoostingContext>> turboBiasCache_{
        ParakeetVocabulary::turboBiasCacheCapacity};
    EngineReadiness readinessState_ = EngineReadiness::notPrepared();
    // Raised by every model-load start and every release: a load or base load that finds it
    // changed was overtaken and changes nothing.
    std::uint64_t generation_ = 0;
    // Raised by every release; the auxiliary base load checks it the same way.
    std::uint64_t releases_ = 0;
    SerialExecutor executor_;
};

// Puts the speech engine's model hub offline, once at start-up before any engine exists.
namespace LocalASRRuntimePolicy {
void requireLocalModels(platform::SpeechEngine& speech);
}

} // namespace vell
