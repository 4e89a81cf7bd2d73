#include "VellLocalASR/Parakeet/ParakeetEngine.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellLocalASR/Readiness/SettleModelLoad.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellCore/Text/CaseMapping.hpp"

#include <array>
#include <utility>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;
using platform::ParakeetModelVersion;

constexpr const char* decoderReason =
    "NeMo TurboBias 2.0 reuses the primary TDT encoder and decoder state. A full-softmax "
    "probability bound skips the optional joint whenever its result cannot change the winner.";
constexpr const char* bundledHeadReason =
    "This model bundles a CTC head, but the on-device speech engine keeps the shared TDT encoder "
    "output internal, so the verified cached auxiliary CTC path is used; it is selected before "
    "inference and does not hide runtime errors.";
constexpr const char* auxiliaryReason =
    "This Parakeet TDT model requires separate acoustic CTC evidence.";
constexpr const char* assistanceFailedReason =
    "Vocabulary assistance failed; primary ASR continued.";

ModelPreparationProgress readyProgress() {
    return {1.0, ModelPreparationPhase::ready, "Model ready"};
}

void report(const ModelPreparationProgressHandler& progress,
            const ModelPreparationProgress& value) {
    if (progress) {
        progress(value);
    }
}

std::string describe(const std::exception_ptr& error) {
    return errorMessage(error);
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 25> languageCodes = {{
    {"bulgarian", "bg"}, {"croatian", "hr"},   {"czech", "cs"},      {"danish", "da"},
    {"dutch", "nl"},     {"english", "en"},    {"estonian", "et"},   {"finnish", "fi"},
    {"french", "fr"},    {"german", "de"},     {"greek", "el"},      {"hungarian", "hu"},
    {"italian", "it"},   {"latvian", "lv"},    {"lithuanian", "lt"}, {"maltese", "mt"},
    {"polish", "pl"},    {"portuguese", "pt"}, {"romanian", "ro"},   {"russian", "ru"},
    {"slovak", "sk"},    {"slovenian", "sl"},  {"spanish", "es"},    {"swedish", "sv"},
    {"ukrainian", "uk"},
}};

} // namespace

// The composed inputs of one session request.
struct ParakeetEngine::Request {
    ASRSessionConfiguration configuration;
    std::int64_t applicationCap = 50;
    std::int64_t composedCount = 0; // N
    std::int64_t savedCount = 0;    // S
    std::string revision;
    VocabularyInputRecord inputRecord;
    std::optional<platform::SpeechLanguage> language;
    Date now;
};

ParakeetEngine::ParakeetEngine(ASRModelDescriptor descriptor, std::filesystem::path modelDirectory,
                               std::optional<std::filesystem::path> auxiliaryVocabularyDirectory,
                               std::optional<std::filesystem::path> turboBiasVocabularyDirectory,
                               Environment environment)
    : descriptor_(std::move(descriptor)), modelVersion_(modelVersionFor(descriptor_.id)),
      modelDirectory_(std::move(modelDirectory)),
      auxiliaryVocabularyDirectory_(std::move(auxiliaryVocabularyDirectory)),
      turboBiasVocabularyDirectory_(std::move(turboBiasVocabularyDirectory)),
      environment_(std::move(environment)), executor_(environment_.target) {}

ParakeetEngine::~ParakeetEngine() {
    if (preparationTask_) {
        preparationTask_->cancel();
    }
    if (auxiliaryPreparationTask_) {
        auxiliaryPreparationTask_->cancel();
    }
}

ParakeetModelVersion ParakeetEngine::modelVersionFor(std::string_view id) {
    if (id == ASRModelIDs::parakeetV2) {
        return ParakeetModelVersion::englishV2;
    }
    if (id == ASRModelIDs::parakeetUltra) {
        return ParakeetModelVersion::ultra;
    }
    if (id == ASRModelIDs::parakeetTDTCTC110M) {
        return ParakeetModelVersion::tdtCTC110M;
    }
    if (id == ASRModelIDs::parakeetJapanese) {
        return ParakeetModelVersion::japanese;
    }
    return ParakeetModelVersion::multilingualV3;
}

platform::RecognizerSettings ParakeetEngine::primaryASRConfig(ParakeetModelVersion version) {
    platform::RecognizerSettings settings;
    switch (version) {
    case ParakeetModelVersion::englishV2:
    case ParakeetModelVersion::tdtCTC110M:
        settings.blankID = 1024;
        break;
    case ParakeetModelVersion::multilingualV3:
    case ParakeetModelVersion::ultra:
        settings.blankID = 8192;
        break;
    case ParakeetModelVersion::japanese:
        settings.blankID = 3072;
        break;
    }
    settings.encoderHiddenSize = version == ParakeetModelVersion::tdtCTC110M ? 512 : 1024;
    settings.melChunkContext = version == ParakeetModelVersion::englishV2 ||
                               version == ParakeetModelVersion::tdtCTC110M ||
                               version == ParakeetModelVersion::japanese;
    return settings;
}

MeetingRecognitionPolicy ParakeetEngine::meetingPolicy() {
    MeetingRecognitionPolicy policy;
    policy.contentDuration = 10;
    policy.leftContext = 2;
    policy.rightContext = 2;
    policy.previewInterval = 4;
    policy.endpointPadding = 0.2;
    policy.timing = TranscriptTimingPrecision::token;
    return policy;
}

std::optional<std::string>
ParakeetEngine::failedVocabularyResourceModelID(const std::exception_ptr& error,
                                                const VocabularyStrategyDescriptor& strategy) {
    try {
        std::rethrow_exception(error);
    } catch (const VellError&) {
        return std::nullopt;
    } catch (const platform::PhraseBoostingError&) {
        return std::nullopt;
    } catch (...) {
        return strategy.resourceModelID;
    }
}

std::optional<platform::SpeechLanguage>
ParakeetEngine::languageHint(const std::optional<std::string>& language) const {
    if (!language || (modelVersion_ != ParakeetModelVersion::multilingualV3 &&
                      modelVersion_ != ParakeetModelVersion::ultra)) {
        return std::nullopt;
    }
    const std::string lowered = text::lowercased(*language);
    for (const auto& [name, code] : languageCodes) {
        if (name == lowered) {
            return environment_.speech.language(code);
        }
    }
    return std::nullopt;
}

VocabularyStrategyDescriptor
ParakeetEngine::selectedStrategy(std::optional<VocabularyMechanism> requested,
                                 const std::string& revision) const {
    const VocabularyCapabilities& capabilities = descriptor_.resolvedVocabularyCapabilities();
    const std::optional<VocabularyMechanism> wanted =
        requested ? requested : capabilities.preferredMechanism;
    if (!wanted) {
        throw VellError::vocabularyFailure(
            descriptor_.id, VocabularyMechanism::none, revision,
            "The model adapter declares no preferred vocabulary strategy.",
            DiagnosticCause::plain(Reason::vocabularyStrategyMissing));
    }
    for (const auto& strategy : capabilities.availableStrategies()) {
        if (strategy.mechanism == *wanted) {
            return strategy;
        }
    }
    throw VellError::vocabularyFailure(
        descriptor_.id, *wanted, revision,
        "The preferred vocabulary strategy is unavailable or missing. Adapter configuration must "
        "be fixed; no alternate strategy was selected.",
        DiagnosticCause::plain(Reason::vocabularyStrategyMissing));
}

Task<EngineReadiness> ParakeetEngine::readiness() {
    co_await resumeOn(executor_);
    co_return readinessState_;
}

Task<std::shared_ptr<ParakeetSessionManagers>>
ParakeetEngine::loadManagers(platform::SpeechEngine& speech, std::filesystem::path directory,
                             platform::ParakeetModelVersion version) {
    std::shared_ptr<platform::ParakeetModelSet> models =
        co_await speech.loadParakeetModels(std::move(directory), version);
    platform::RecognizerSettings config = primaryASRConfig(version);
    checkCancellation();
    std::shared_ptr<platform::ParakeetRecognizer> primary =
        co_await speech.makeRecognizer(config, models);
    auto managers = std::make_shared<ParakeetSessionManagers>();
    managers->primary = std::move(primary);
    managers->models = std::move(models);
    managers->config = std::move(config);
    co_return managers;
}

Task<void> ParakeetEngine::prepare(ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    if (managers_) {
        readinessState_ = EngineReadiness::ready();
        report(progress, readyProgress());
        co_return;
    }
    if (preparationTask_) {
        // Joined: the starter reported "Checking"; this caller gets the current progress and
        // the load's own outcome.
        if (const ModelPreparationProgress* current = readinessState_.progress()) {
            report(progress, *current);
        }
        const ManagersHandle joined = *preparationTask_;
        std::shared_ptr<ParakeetSessionManagers> managers = co_await joined.value();
        managers_ = std::move(managers);
        readinessState_ = EngineReadiness::ready();
        report(progress, readyProgress());
        co_return;
    }

    const ModelPreparationProgress checking{std::nullopt, ModelPreparationPhase::checking,
                                            "Checking " + descriptor_.displayName};
    readinessState_ = EngineReadiness::preparing(checking);
    report(progress, checking);
    const std::uint64_t generation = ++generation_;
    const ManagersHandle handle =
        spawn(environment_.background,
              [&speech = environment_.speech, directory = modelDirectory_,
               version = modelVersion_] { return loadManagers(speech, directory, version); });
    preparationTask_ = handle;

    // A release since the start owns the engine's state then.
    managers_ = co_await settleModelLoad(handle, generation, generation_, preparationTask_,
                                         readinessState_);
    readinessState_ = EngineReadiness::ready();
    report(progress, readyProgress());
}

Task<void> ParakeetEngine::releaseResources() {
    co_await resumeOn(executor_);
    ++generation_;
    ++releases_;
    if (preparationTask_) {
        preparationTask_->cancel();
        preparationTask_.reset();
    }
    if (auxiliaryPreparationTask_) {
        auxiliaryPreparationTask_->cancel();
        auxiliaryPreparationTask_.reset();
    }
    managers_.reset();
    auxiliaryBase_.reset();
    vocabularyCache_.clear();
    turboBiasCache_.clear();
    readinessState_ = EngineReadiness::notPrepared();
}

ParakeetSessionEnvironment ParakeetEngine::sessionEnvironment() const {
    return {&environment_.speech, &environment_.target, &environment_.clock, environment_.wallTime};
}

ParakeetSessionSetup ParakeetEngine::baseSetup(const Request& request) const {
    ParakeetSessionSetup setup;
    setup.descriptor = descriptor_;
    setup.meetingPolicy = meetingPolicy();
    setup.adapterVersion = adapterVersion;
    setup.turboBiasJointWasDropped = turboBiasJointWasDropped;
    setup.languageHint = request.language;
    setup.manager = managers_ ? managers_->primary : nullptr;
    VocabularyPlan& plan = setup.plan;
    plan.modelID = descriptor_.id;
    plan.dictionaryRevision = request.revision;
    plan.policy = request.configuration.vocabularyPolicy;
    plan.dictionaryStrength = request.configuration.dictionaryStrength;
    plan.termCount = request.composedCount;
    plan.inputTerms = request.inputRecord;
    return setup;
}

Task<std::shared_ptr<ASRTranscriptionSession>>
ParakeetEngine::prepareSession(ASRSessionConfiguration configuration,
                               ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    co_await prepare(progress);
    if (!managers_) {
        throw VellError::modelUnavailable("The speech model did not finish preparing.",
                                          DiagnosticCause::plain(Reason::coreMLLoadFailed));
    }
    const VocabularyCapabilities& capabilities = descriptor_.resolvedVocabularyCapabilities();
    const auto capFor = [](std::optional<VocabularyMechanism> mechanism) -> std::int64_t {
        return mechanism == VocabularyMechanism::auxiliaryCTC ? 20 : 50;
    };
    const std::optional<VocabularyMechanism> effective =
        configuration.requestedVocabularyMechanism ? configuration.requestedVocabularyMechanism
                                                   : capabilities.preferredMechanism;
    const VocabularyInputSnapshot& input = configuration.vocabularyInput;
    const Date now = environment_.wallTime();
    const std::int64_t cap = capFor(effective);
    Request request{
        configuration,
        cap,
        static_cast<std::int64_t>(input.composedTerms(screenTermLimit, cap, now).size()),
        static_cast<std::int64_t>(input.savedDictionary().terms.size()),
        input.savedDictionary().revision,
        VocabularyInputRecord::of(input, screenTermLimit, cap),
        languageHint(configuration.language),
        now};

    ParakeetSessionSetup setup = baseSetup(request);
    if (configuration.vocabularyPolicy == VocabularyPolicy::disabled ||
        configuration.dictionaryStrength.value() == 0) {
        setup.plan.reason = "Model vocabulary assistance is disabled for this session.";
        co_return std::make_shared<ParakeetSession>(std::move(setup), sessionEnvironment());
    }
    if (request.composedCount == 0) {
        setup.plan.termCount = 0;
        setup.plan.reason = "The pinned vocabulary input contains no terms.";
        setup.noVocabularyState = VocabularyApplicationState::noTerms;
        co_return std::make_shared<ParakeetSession>(std::move(setup), sessionEnvironment());
    }
    if (!capabilities.preferredMechanism) {
        setup.plan.reason = "This model does not support custom vocabulary.";
        co_return std::make_shared<ParakeetSession>(std::move(setup), sessionEnvironment());
    }
    std::optional<VocabularyStrategyDescriptor> strategy;
    try {
        strategy = selectedStrategy(configuration.requestedVocabularyMechanism, request.revision);
    } catch (const VellError& refusal) {
        const std::int64_t preferredCap = capFor(capabilities.preferredMechanism);
        setup.plan.termCount = static_cast<std::int64_t>(
            input.composedTerms(screenTermLimit, preferredCap, now).size());
        setup.plan.mechanism = *capabilities.preferredMechanism;
        setup.plan.reason = assistanceFailedReason;
        setup.plan.inputTerms.reset();
        setup.noVocabularyState = VocabularyApplicationState::failed;
        setup.vocabularyPreparationFailed = true;
        setup.noVocabularyMessage = refusal.what();
        co_return std::make_shared<ParakeetSession>(std::move(setup), sessionEnvironment());
    }
    std::shared_ptr<ParakeetSession> session =
        co_await prepareWithStrategy(request, *strategy, std::move(progress));
    co_return session;
}

Task<std::shared_ptr<ParakeetSession>>
ParakeetEngine::prepareWithStrategy(const Request& request, VocabularyStrategyDescriptor strategy,
                                    ModelPreparationProgressHandler progress) {
    const ASRSessionConfiguration& configuration = request.configuration;
    const ModelPreparationProgress preparing{std::nullopt, ModelPreparationPhase::warming,
                                             "Preparing " +
                                                 std::string(displayName(strategy.mechanism))};
    report(progress, preparing);
    const double started = environment_.clock.now();
    const bool cacheable = request.savedCount >= request.composedCount;

    ParakeetSessionSetup setup = baseSetup(request);
    setup.plan.mechanism = strategy.mechanism;
    setup.plan.encoderReuse = strategy.encoderReuse;
    setup.plan.resourceModelID = strategy.resourceModelID;

    std::exception_ptr failure;
    try {
        if (strategy.mechanism == VocabularyMechanism::decoderBiasing) {
            if (!managers_) {
                throw CancellationError();
            }
            std::shared_ptr<platform::ParakeetRecognizer> manager = managers_->primary;
            if (request.savedCount < request.composedCount) {
                if (!managers_->screen) {
                    std::shared_ptr<ParakeetSessionManagers> held = managers_;
                    std::shared_ptr<platform::ParakeetRecognizer> screen =
                        co_await environment_.speech.makeRecognizer(held->config, held->models);
                    held->screen = std::move(screen);
                }
                manager = managers_ ? managers_->screen : nullptr;
                if (!manager) {
                    throw CancellationError();
                }
            }
            const float scale = configuration.screenTermScaleOverride.value_or(0.5F);
            std::vector<WeightedVocabularyTerm> terms =
                configuration.vocabularyInput.composedWeightedTerms(
                    screenTermLimit, request.applicationCap, scale, request.now);
            std::shared_ptr<platform::PhraseBoostingContext> context =
                co_await prepareTurboBiasVocabulary(request.revision, std::move(terms),
                                                    configuration.dictionaryStrength, manager,
                                                    cacheable);
            checkCancellation();
            setup.manager = manager;
            std::string reason = decoderReason;
            if (context->skippedPhraseCount() >= 1) {
                reason += " " + std::to_string(context->skippedPhraseCount()) +
                          " unsupported dictionary entries were skipped.";
            }
            setup.plan.reason = std::move(reason);
            setup.vocabulary = PreparedVocabulary(std::move(context));
        } else if (strategy.mechanism == VocabularyMechanism::auxiliaryCTC) {
            const float scale = configuration.screenTermScaleOverride.value_or(1.0F);
            std::vector<WeightedVocabularyTerm> terms =
                configuration.vocabularyInput.composedWeightedTerms(
                    screenTermLimit, request.applicationCap, scale, request.now);
            std::shared_ptr<const PreparedAuxiliaryVocabulary> prepared =
                co_await prepareAuxiliaryVocabulary(request.revision, std::move(terms),
                                                    configuration.dictionaryStrength, cacheable);
            checkCancellation();
            setup.plan.reason = modelVersion_ == ParakeetModelVersion::tdtCTC110M
                                    ? bundledHeadReason
                                    : auxiliaryReason;
            setup.vocabulary = PreparedVocabulary(std::move(prepared));
        } else {
            throw VellError::vocabularyFailure(
                descriptor_.id, strategy.mechanism, request.revision,
                "The selected vocabulary strategy has no adapter implementation in the on-device "
                "speech engine.",
                DiagnosticCause::plain(Reason::vocabularyStrategyMissing));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    setup.plan.preparationDuration = environment_.clock.now() - started;
    if (failure) {
        if (isCancellation(failure)) {
            throw CancellationError();
        }
        setup.plan.reason = assistanceFailedReason;
        setup.plan.inputTerms.reset();
        setup.manager = managers_ ? managers_->primary : setup.manager;
        setup.vocabulary.reset();
        setup.noVocabularyState = VocabularyApplicationState::failed;
        setup.vocabularyPreparationFailed = true;
        setup.noVocabularyMessage = describe(failure);
        setup.noVocabularyFailedResourceModelID =
            failedVocabularyResourceModelID(failure, strategy);
    }
    co_return std::make_shared<ParakeetSession>(std::move(setup), sessionEnvironment());
}

Task<AuxiliaryVocabularyBase> ParakeetEngine::loadAuxiliaryBase(platform::SpeechEngine& speech,
                                                                std::filesystem::path directory,
                                                                Executor* compute) {
    std::shared_ptr<platform::CTCModelSet> models = co_await speech.loadCTCModels(directory);
    std::shared_ptr<platform::CTCTokenizer> tokenizer = co_await speech.loadCTCTokenizer(directory);
    const auto blankID = static_cast<std::int64_t>(models->tokenVocabularySize());
    AuxiliaryVocabularyBase base;
    base.directory = std::move(directory);
    base.tokenizer = std::move(tokenizer);
    base.spotter = speech.makeKeywordSpotter(models, blankID);
    base.inference.models = std::move(models);
    base.inference.blankID = blankID;
    base.inference.computeExecutor = compute;
    co_return base;
}

Task<AuxiliaryVocabularyBase> ParakeetEngine::prepareAuxiliaryBase() {
    co_await resumeOn(executor_);
    if (auxiliaryBase_) {
        co_return *auxiliaryBase_;
    }
    if (auxiliaryPreparationTask_) {
        const BaseHandle joined = *auxiliaryPreparationTask_;
        AuxiliaryVocabularyBase base = co_await joined.value();
        auxiliaryBase_ = base;
        co_return base;
    }
    if (!auxiliaryVocabularyDirectory_) {
        throw VellError::modelUnavailable("The optional vocabulary model is not installed.",
                                          DiagnosticCause::plain(Reason::modelFilesMissing));
    }
    const std::uint64_t releases = releases_;
    const BaseHandle handle = spawn(
        environment_.background,
        [&speech = environment_.speech, directory = *auxiliaryVocabularyDirectory_,
         compute = environment_.compute] { return loadAuxiliaryBase(speech, directory, compute); });
    auxiliaryPreparationTask_ = handle;
    std::optional<AuxiliaryVocabularyBase> base;
    std::exception_ptr failure;
    try {
        base = co_await handle.value();
    } catch (...) {
        failure = std::current_exception();
    }
    const bool current = releases == releases_;
    if (current) {
        auxiliaryPreparationTask_.reset();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!current) {
        throw CancellationError();
    }
    auxiliaryBase_ = *base;
    co_return *base;
}

Task<std::shared_ptr<const PreparedAuxiliaryVocabulary>>
ParakeetEngine::prepareAuxiliaryVocabulary(std::string revision,
                                           std::vector<WeightedVocabularyTerm> terms,
                                           DictionaryStrength strength, bool cacheable) {
    co_await resumeOn(executor_);
    const std::vector<WeightedVocabularyTerm> sorted =
        ParakeetVocabulary::sortedForPreparation(std::move(terms));
    VocabularyCacheKey key = ParakeetVocabulary::cacheKey(revision, sorted, strength);
    if (cacheable) {
        if (const auto* hit = vocabularyCache_.find(key)) {
            co_return *hit;
        }
    }
    const AuxiliaryVocabularyBase base = co_await prepareAuxiliaryBase();
    platform::VocabularyContextSettings context;
    bool dropped = false;
    for (const auto& weighted : sorted) {
        std::vector<std::int64_t> tokens = base.tokenizer->encode(weighted.term.canonical);
        if (tokens.empty()) {
            dropped = true;
            continue;
        }
        context.terms.push_back({weighted.term.canonical, std::move(tokens)});
    }
    if (dropped) {
        throw VellError::vocabularyFailure(
            descriptor_.id, VocabularyMechanism::auxiliaryCTC, revision,
            "At least one dictionary term could not be tokenized.",
            DiagnosticCause::plain(Reason::vocabularyTokenizerFailed));
    }
    platform::VocabularyRescorerSettings settings;
    settings.rescue = environment_.speech.defaultRescueSimilarities();
    std::shared_ptr<platform::VocabularyRescorer> rescorer =
        co_await environment_.speech.makeVocabularyRescorer(base.spotter, std::move(context),
                                                            settings, base.directory);
    auto prepared = std::make_shared<PreparedAuxiliaryVocabulary>();
    prepared->inference = base.inference;
    prepared->rescorer = std::move(rescorer);
    for (const auto& weighted : sorted) {
        prepared->terms.push_back(weighted.term.canonical);
    }
    prepared->contextBiasWeight = ParakeetVocabulary::contextBiasWeight(strength);
    prepared->boostScales = ParakeetVocabulary::auxiliaryBoostScales(sorted);
    std::shared_ptr<const PreparedAuxiliaryVocabulary> result = std::move(prepared);
    if (cacheable) {
        vocabularyCache_.insert(std::move(key), result);
    }
    co_return result;
}

Task<std::shared_ptr<platform::PhraseBoostingContext>> ParakeetEngine::prepareTurboBiasVocabulary(
    std::string revision, std::vector<WeightedVocabularyTerm> terms, DictionaryStrength strength,
    std::shared_ptr<platform::ParakeetRecognizer> manager, bool cacheable) {
    co_await resumeOn(executor_);
    const std::vector<WeightedVocabularyTerm> sorted =
        ParakeetVocabulary::sortedForPreparation(std::move(terms));
    VocabularyCacheKey key = ParakeetVocabulary::cacheKey(revision, sorted, strength);
    ParakeetVocabulary::TurboBiasPhrases phrases = ParakeetVocabulary::turboBiasPhrases(sorted);
    if (!turboBiasVocabularyDirectory_) {
        throw VellError::modelUnavailable("The optional TurboBias model is not installed.",
                                          DiagnosticCause::plain(Reason::modelFilesMissing));
    }
    checkCancellation();
    // The joint is loaded on every call, also when the context then comes from the cache.
    co_await manager->loadPhraseBoostingJoint(*turboBiasVocabularyDirectory_);
    checkCancellation();
    if (cacheable) {
        if (const auto* hit = turboBiasCache_.find(key)) {
            co_return *hit;
        }
    }
    std::shared_ptr<platform::PhraseBoostingContext> context =
        co_await manager->makePhraseBoostingContext(
            std::move(phrases.phrases), ParakeetVocabulary::phraseBoostingSettings(strength),
            std::move(phrases.weights), true);
    if (cacheable) {
        turboBiasCache_.insert(std::move(key), context);
    }
    co_return context;
}

void LocalASRRuntimePolicy::requireLocalModels(platform::SpeechEngine& speech) {
    speech.setModelHubOffline(true);
}

} // namespace vell
