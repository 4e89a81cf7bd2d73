#pragma once

// A scripted speech engine for the adapters' tests. Every operation is recorded; each can be
// made to fail with a given error; the model-set and CTC loads can be held until the test
// opens their gate, so concurrent callers and releases can be played deterministically. The
// tokenizer encodes a text to one token per byte, except the texts listed as untokenizable.

#include "VellCore/Concurrency/OneShot.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngine.hpp"

#include <cstring>
#include <functional>
#include <map>
#include <set>

namespace vell::platform::testing {

class FakeSpeechEngine final : public SpeechEngine {
public:
    struct FakeModelSet final : ParakeetModelSet {
        std::filesystem::path directory;
        ParakeetModelVersion version{};
    };
    struct FakeContext final : PhraseBoostingContext {
        std::vector<std::string> phrases;
        PhraseBoostingSettings settings;
        std::optional<std::vector<float>> weights;
        std::int64_t skipped = 0;
        std::int64_t skippedPhraseCount() const override { return skipped; }
    };
    // A compiled model that answers each prediction with what `respond` makes of the inputs
    // (no outputs without it), recording the inputs and options it was given.
    struct FakeCompiledModel final : CompiledModel {
        ModelDescription declared;
        std::function<FeatureMap(const FeatureMap&)> respond;
        std::exception_ptr error;
        std::vector<FeatureMap> inputs;
        std::vector<PredictionOptions> options;

        ModelDescription description() const override { return declared; }
        Task<FeatureMap> predict(FeatureMap given, PredictionOptions with) override {
            inputs.push_back(std::move(given));
            options.push_back(with);
            if (error) {
                std::rethrow_exception(error);
            }
            co_return respond ? respond(inputs.back()) : FeatureMap{};
        }
    };
    // By default the mel model declares a one-dimensional Float32 "audio" and answers with
    // rank-3 features of 100 frames and their "mel_length"; it records each window's
    // (audio elements, "audio_length") in the owner and fails with its `windowError`. The
    // encoder answers with `windowFrames` frames of two zero logits (a Float32 rank-3 tensor).
    struct FakeCTCModels final : CTCModelSet {
        FakeSpeechEngine* owner = nullptr;
        std::size_t size = 0;
        PredictionOptions options{ComputeUnits::cpuAndNeuralEngine};
        FakeCompiledModel mel;
        FakeCompiledModel encoder;

        FakeCTCModels() {
            mel.declared.inputs = {
                {"audio", MultiArrayConstraint{{240000}}},
                {"audio_length", MultiArrayConstraint{{1}, TensorElementType::int32}}};
            mel.respond = [this](const FeatureMap& inputs) {
                const auto& audio = std::get<MultiArray>(inputs.at("audio"));
                const auto& length = std::get<MultiArray>(inputs.at("audio_length"));
                std::int32_t used = 0;
                std::memcpy(&used, length.buffer.data(), sizeof used);
                if (owner != nullptr) {
                    owner->windowsPredicted.emplace_back(
                        static_cast<std::size_t>(audio.elementCount()), used);
                    if (owner->windowError) {
                        std::rethrow_exception(owner->windowError);
                    }
                }
                MultiArray melLength = MultiArray::zeros(TensorElementType::int32, {1});
                const std::int32_t frames = 100;
                std::memcpy(melLength.buffer.data(), &frames, sizeof frames);
                return FeatureMap{{"melspectrogram_features",
                                   MultiArray::zeros(TensorElementType::float32, {1, 1, frames})},
                                  {"mel_length", std::move(melLength)}};
            };
            encoder.respond = [this](const FeatureMap&) {
                const std::int64_t frames = owner != nullptr ? owner->windowFrames : 10;
                return FeatureMap{{"ctc_head_raw_output",
                                   MultiArray::zeros(TensorElementType::float32, {1, frames, 2})}};
            };
        }
        FakeCTCModels(const FakeCTCModels&) = delete;
        FakeCTCModels& operator=(const FakeCTCModels&) = delete;

        std::size_t tokenVocabularySize() const override { return size; }
        CompiledModel& melSpectrogramModel() override { return mel; }
        CompiledModel& encoderModel() override { return encoder; }
        PredictionOptions predictionOptions() const override { return options; }
    };
    struct FakeTokenizer final : CTCTokenizer {
        std::set<std::string> untokenizable;
        std::vector<std::int64_t> encode(std::string_view text) const override {
            if (untokenizable.contains(std::string(text))) {
                return {};
            }
            return std::vector<std::int64_t>(text.begin(), text.end());
        }
    };
    struct FakeSpotter final : KeywordSpotter {
        std::int64_t blankID = 0;
    };
    struct FakeRescorer final : VocabularyRescorer {
        FakeSpeechEngine* owner = nullptr;
        VocabularyContextSettings context;
        VocabularyRescorerSettings settings;
        std::filesystem::path directory;
        struct Call {
            std::string text;
            std::size_t frames = 0;
            double frameDuration = 0;
            float contextBiasWeight = 0;
            double margin = 0;
            float minimumSimilarity = 0;
        };
        std::vector<Call> calls;
        Task<AcousticEvidence> evaluateCandidates(std::string primaryText, std::vector<TokenTiming>,
                                                  std::vector<std::vector<float>> logProbs,
                                                  double frameDuration, float contextBiasWeight,
                                                  double margin, float minimumSimilarity) override {
            calls.push_back({primaryText, logProbs.size(), frameDuration, contextBiasWeight, margin,
                             minimumSimilarity});
            co_return owner->evidence;
        }
    };

    class FakeRecognizer final : public ParakeetRecognizer {
    public:
        explicit FakeRecognizer(FakeSpeechEngine& owner, RecognizerSettings settings)
            : settings(std::move(settings)), owner_(owner) {}

        Task<void> loadPhraseBoostingJoint(std::filesystem::path directory) override {
            jointLoads.push_back(directory);
            if (owner_.jointError) {
                std::rethrow_exception(owner_.jointError);
            }
            co_return;
        }
        Task<std::shared_ptr<PhraseBoostingContext>> makePhraseBoostingContext(
            std::vector<std::string> phrases, PhraseBoostingSettings phraseSettings,
            std::optional<std::vector<float>> weights, bool skipUnsupported) override {
            if (owner_.contextError) {
                std::rethrow_exception(owner_.contextError);
            }
            auto context = std::make_shared<FakeContext>();
            context->phrases = std::move(phrases);
            context->settings = phraseSettings;
            context->weights = std::move(weights);
            context->skipped = skipUnsupported ? owner_.skippedPhrases : 0;
            contextsMade.push_back(context);
            co_return context;
        }

        struct FakeDecoderState final : TDTDecoderState {
            std::int64_t layers = 0;
        };
        Task<std::int64_t> decoderLayerCount() override { co_return 2; }
        Task<std::shared_ptr<TDTDecoderState>> makeDecoderState(std::int64_t layers) override {
            auto state = std::make_shared<FakeDecoderState>();
            state->layers = layers;
            co_return state;
        }
        Task<RecognitionResult>
        recognize(std::filesystem::path file, std::shared_ptr<TDTDecoderState> state,
                  std::optional<SpeechLanguage> language,
                  std::shared_ptr<PhraseBoostingContext> boosting) override {
            passes.push_back({file, std::move(language), std::move(boosting),
                              static_cast<FakeDecoderState&>(*state).layers});
            if (owner_.recognitionGate) {
                const OneShot<void> gate = *owner_.recognitionGate;
                co_await gate.value();
            }
            if (owner_.recognitionError) {
                std::rethrow_exception(owner_.recognitionError);
            }
            co_return owner_.recognition;
        }
        Task<void> unloadPhraseBoostingJoint() override {
            ++jointUnloads;
            co_return;
        }

        struct Pass {
            std::filesystem::path file;
            std::optional<SpeechLanguage> language;
            std::shared_ptr<PhraseBoostingContext> boosting;
            std::int64_t layers = 0;
        };
        std::vector<Pass> passes;
        int jointUnloads = 0;
        RecognizerSettings settings;
        std::vector<std::filesystem::path> jointLoads;
        std::vector<std::shared_ptr<FakeContext>> contextsMade;

    private:
        FakeSpeechEngine& owner_;
    };

    // ---- script -----------------------------------------------------------------------------
    std::exception_ptr parakeetLoadError;
    std::exception_ptr ctcLoadError;
    std::exception_ptr tokenizerError;
    std::exception_ptr rescorerError;
    std::exception_ptr jointError;
    std::exception_ptr contextError;
    std::set<std::string> untokenizable;
    std::int64_t skippedPhrases = 0;
    std::size_t ctcVocabularySize = 1024;
    // While set, Parakeet and CTC loads wait for it (a cancelled waiter ends with cancellation).
    std::optional<OneShot<void>> parakeetGate;
    std::optional<OneShot<void>> ctcGate;

    // ---- record -----------------------------------------------------------------------------
    std::optional<bool> offline;
    std::vector<ParakeetModelVersion> parakeetLoads;
    std::vector<std::filesystem::path> ctcLoads;
    std::vector<std::shared_ptr<FakeRecognizer>> recognizers;
    std::vector<std::shared_ptr<FakeRescorer>> rescorers;
    std::vector<std::shared_ptr<FakeSpotter>> spotters;

    void setModelHubOffline(bool value) override { offline = value; }

    Task<std::shared_ptr<ParakeetModelSet>>
    loadParakeetModels(std::filesystem::path directory, ParakeetModelVersion version) override {
        parakeetLoads.push_back(version);
        if (parakeetGate) {
            const OneShot<void> gate = *parakeetGate;
            co_await gate.value();
        }
        if (parakeetLoadError) {
            std::rethrow_exception(parakeetLoadError);
        }
        auto models = std::make_shared<FakeModelSet>();
        models->directory = std::move(directory);
        models->version = version;
        co_return models;
    }

    Task<std::shared_ptr<ParakeetRecognizer>>
    makeRecognizer(RecognizerSettings settings, std::shared_ptr<ParakeetModelSet>) override {
        auto recognizer = std::make_shared<FakeRecognizer>(*this, std::move(settings));
        recognizers.push_back(recognizer);
        co_return recognizer;
    }

    std::optional<SpeechLanguage> language(std::string_view code) const override {
        if (code == "en" || code == "de" || code == "fr") {
            return SpeechLanguage{std::string(code)};
        }
        return std::nullopt;
    }

    Task<std::shared_ptr<CTCModelSet>> loadCTCModels(std::filesystem::path directory) override {
        ctcLoads.push_back(directory);
        if (ctcGate) {
            const OneShot<void> gate = *ctcGate;
            co_await gate.value();
        }
        if (ctcLoadError) {
            std::rethrow_exception(ctcLoadError);
        }
        auto models = std::make_shared<FakeCTCModels>();
        models->owner = this;
        models->size = ctcVocabularySize;
        co_return models;
    }

    Task<std::shared_ptr<CTCTokenizer>> loadCTCTokenizer(std::filesystem::path) override {
        if (tokenizerError) {
            std::rethrow_exception(tokenizerError);
        }
        auto tokenizer = std::make_shared<FakeTokenizer>();
        tokenizer->untokenizable = untokenizable;
        co_return tokenizer;
    }

    std::shared_ptr<KeywordSpotter> makeKeywordSpotter(std::shared_ptr<CTCModelSet>,
                                                       std::int64_t blankID) override {
        auto spotter = std::make_shared<FakeSpotter>();
        spotter->blankID = blankID;
        spotters.push_back(spotter);
        return spotter;
    }

    Task<std::shared_ptr<VocabularyRescorer>>
    makeVocabularyRescorer(std::shared_ptr<KeywordSpotter>, VocabularyContextSettings context,
                           VocabularyRescorerSettings settings,
                           std::filesystem::path directory) override {
        if (rescorerError) {
            std::rethrow_exception(rescorerError);
        }
        auto rescorer = std::make_shared<FakeRescorer>();
        rescorer->owner = this;
        rescorer->context = std::move(context);
        rescorer->settings = settings;
        rescorer->directory = std::move(directory);
        rescorers.push_back(rescorer);
        co_return rescorer;
    }

    RescueSimilarities defaultRescueSimilarities() const override { return {0.8F, 0.7F}; }

    // ---- recognition passes, resampling, rescoring --------------------------------------------
    RecognitionResult recognition;
    std::exception_ptr recognitionError;
    std::optional<OneShot<void>> recognitionGate;
    std::vector<float> resampled;
    std::exception_ptr resampleError;
    std::int64_t windowFrames = 10;
    std::exception_ptr windowError;
    std::vector<std::pair<std::size_t, std::int64_t>> windowsPredicted;
    AcousticEvidence evidence;

    Task<std::vector<float>> resampleFile(std::filesystem::path) override {
        if (resampleError) {
            std::rethrow_exception(resampleError);
        }
        co_return resampled;
    }

    // ---- diarization ------------------------------------------------------------------------
    struct FakeLSEENDModel final : LSEENDModel {};
    // Records what it is fed; its timeline is whatever the test scripts.
    struct FakeLSEENDDiarizer final : LSEENDDiarizer {
        struct Block {
            std::size_t count = 0;
            double sampleRate = 0;
            bool silent = false;
            float first = 0;
        };
        std::vector<Block> blocks;
        int resets = 0;
        int finalizations = 0;
        std::vector<std::filesystem::path> files;
        DiarizerTimeline scripted;
        DiarizerTimeline fileTimeline;
        std::exception_ptr processError;
        std::exception_ptr finalizeError;

        DiarizerTimeline diarizeFile(const std::filesystem::path& file) override {
            files.push_back(file);
            return fileTimeline;
        }
        void reset() override { ++resets; }
        void processSamples(std::span<const float> samples, double sampleRate) override {
            if (processError) {
                std::rethrow_exception(processError);
            }
            bool silent = !samples.empty();
            for (float s : samples) {
                silent = silent && s == 0;
            }
            blocks.push_back(
                {samples.size(), sampleRate, silent, samples.empty() ? 0 : samples.front()});
        }
        void finalizeSession() override {
            if (finalizeError) {
                std::rethrow_exception(finalizeError);
            }
            ++finalizations;
        }
        DiarizerTimeline timeline() const override { return scripted; }
    };

    std::exception_ptr lseendLoadError;
    std::vector<std::pair<std::filesystem::path, ComputeUnits>> lseendLoads;
    std::vector<std::shared_ptr<FakeLSEENDDiarizer>> lseendDiarizers;

    std::shared_ptr<LSEENDModel> loadLSEENDModel(const std::filesystem::path& model,
                                                 ComputeUnits units) override {
        lseendLoads.emplace_back(model, units);
        if (lseendLoadError) {
            std::rethrow_exception(lseendLoadError);
        }
        return std::make_shared<FakeLSEENDModel>();
    }
    std::shared_ptr<LSEENDDiarizer> makeLSEENDDiarizer(std::shared_ptr<LSEENDModel>) override {
        auto diarizer = std::make_shared<FakeLSEENDDiarizer>();
        lseendDiarizers.push_back(diarizer);
        return diarizer;
    }

    struct FakeNemotronModels final : NemotronModels {};
    // Records what it is given; each `process` and `finish` hands out the next scripted
    // results (none once the script is used up).
    struct FakeNemotronDiarizer final : NemotronDiarizer {
        std::vector<std::vector<float>> appended;
        int resets = 0;
        int finishes = 0;
        std::vector<std::vector<DiarizerChunkResult>> script;
        std::exception_ptr processError;

        void reset() override { ++resets; }
        void append(std::span<const float> samples) override {
            appended.emplace_back(samples.begin(), samples.end());
        }
        std::vector<DiarizerChunkResult> next() {
            if (processError) {
                std::rethrow_exception(processError);
            }
            if (script.empty()) {
                return {};
            }
            auto results = std::move(script.front());
            script.erase(script.begin());
            return results;
        }
        std::vector<DiarizerChunkResult> process() override { return next(); }
        std::vector<DiarizerChunkResult> finish() override {
            ++finishes;
            return next();
        }
    };
    struct FakeSource final : DiskBackedSampleSource {
        std::int64_t count = 0;
        bool* cleaned = nullptr;
        std::int64_t sampleCount() const override { return count; }
        void copySamples(std::int64_t from, std::span<float> into) override {
            for (std::size_t i = 0; i < into.size(); ++i) {
                into[i] = static_cast<float>(from + static_cast<std::int64_t>(i));
            }
        }
        void cleanUp() override { *cleaned = true; }
    };

    std::exception_ptr nemotronLoadError;
    std::optional<OneShot<void>> nemotronGate;
    std::vector<NemotronConfiguration> nemotronLoads;
    std::vector<ComputeUnits> nemotronUnits;
    std::vector<std::shared_ptr<FakeNemotronDiarizer>> nemotronDiarizers;
    std::int64_t sourceSampleCount = 0;
    bool sourceCleaned = false;
    std::vector<std::pair<std::filesystem::path, double>> sourcesOpened;

    NemotronConfiguration nemotronPreset() const override { return {}; }
    Task<std::shared_ptr<NemotronModels>> loadNemotronModels(NemotronConfiguration configuration,
                                                             std::filesystem::path,
                                                             ComputeUnits units) override {
        nemotronLoads.push_back(configuration);
        nemotronUnits.push_back(units);
        if (nemotronGate) {
            const OneShot<void> gate = *nemotronGate;
            co_await gate.value();
        }
        if (nemotronLoadError) {
            std::rethrow_exception(nemotronLoadError);
        }
        co_return std::make_shared<FakeNemotronModels>();
    }
    std::shared_ptr<NemotronDiarizer>
    makeNemotronDiarizer(const NemotronConfiguration&, std::shared_ptr<NemotronModels>) override {
        auto diarizer = std::make_shared<FakeNemotronDiarizer>();
        nemotronDiarizers.push_back(diarizer);
        return diarizer;
    }
    std::unique_ptr<DiskBackedSampleSource> openSampleSource(const std::filesystem::path& file,
                                                             double sampleRate) override {
        sourcesOpened.emplace_back(file, sampleRate);
        auto source = std::make_unique<FakeSource>();
        source->count = sourceSampleCount;
        source->cleaned = &sourceCleaned;
        return source;
    }

    // ---- offline pyannote pipeline ----------------------------------------------------------
    struct FakeOfflineModels final : OfflineDiarizerModels {};
    struct FakeOfflineDiarizer final : OfflineDiarizer {
        FakeSpeechEngine* owner = nullptr;
        Task<std::vector<OfflineDiarizationSegment>> process(std::filesystem::path file) override {
            owner->offlineFiles.push_back(file);
            if (owner->offlineProcessError) {
                std::rethrow_exception(owner->offlineProcessError);
            }
            co_return owner->offlineSegments;
        }
    };
    std::exception_ptr offlineLoadError;
    std::exception_ptr offlineProcessError;
    std::vector<OfflineDiarizationSegment> offlineSegments;
    std::vector<std::optional<std::filesystem::path>> offlineLoads;
    std::vector<std::filesystem::path> offlineFiles;

    Task<std::shared_ptr<OfflineDiarizerModels>>
    loadOfflineDiarizerModels(std::optional<std::filesystem::path> base) override {
        offlineLoads.push_back(base);
        if (offlineLoadError) {
            std::rethrow_exception(offlineLoadError);
        }
        co_return std::make_shared<FakeOfflineModels>();
    }
    std::shared_ptr<OfflineDiarizer>
    makeOfflineDiarizer(std::shared_ptr<OfflineDiarizerModels>) override {
        auto diarizer = std::make_shared<FakeOfflineDiarizer>();
        diarizer->owner = this;
        return diarizer;
    }

    // ---- warm-up ----------------------------------------------------------------------------
    std::vector<std::pair<std::filesystem::path, ComputeUnits>> compiledLoads;
    // A load of a bundle whose file name is listed here fails with the mapped error.
    std::map<std::string, std::exception_ptr> compiledLoadErrors;

    Task<void> loadCompiledModel(std::filesystem::path bundle, ComputeUnits units) override {
        compiledLoads.emplace_back(bundle, units);
        if (auto found = compiledLoadErrors.find(bundle.filename().string());
            found != compiledLoadErrors.end()) {
            std::rethrow_exception(found->second);
        }
        co_return;
    }

    // ---- voice activity ---------------------------------------------------------------------
    // Scores frames by the scripted probabilities, in order (0 once used up), and applies the
    // shared streaming rule.
    struct FakeVoiceActivityManager final : VoiceActivityManager {
        FakeSpeechEngine* owner = nullptr;
        Task<std::vector<VoiceActivityFrame>> analyzeFile(std::filesystem::path file) override {
            owner->analyzedFiles.push_back(file);
            if (owner->analyzeError) {
                std::rethrow_exception(owner->analyzeError);
            }
            co_return owner->fileFrames;
        }
        VoiceActivityStreamState makeStreamState() override { return {}; }
        Task<VoiceActivityStep>
        processStreamingFrame(std::vector<float> samples, VoiceActivityStreamState state,
                              VoiceActivitySegmentation segmentation) override {
            owner->segmentations.push_back(segmentation);
            if (owner->streamingError) {
                std::rethrow_exception(owner->streamingError);
            }
            float probability = 0;
            if (!owner->frameProbabilities.empty()) {
                probability = owner->frameProbabilities.front();
                owner->frameProbabilities.erase(owner->frameProbabilities.begin());
            }
            co_return applyStreamingRule(state, probability,
                                         static_cast<std::int64_t>(samples.size()), segmentation);
        }
    };
    std::exception_ptr vadLoadError;
    std::exception_ptr analyzeError;
    std::exception_ptr streamingError;
    std::optional<OneShot<void>> vadGate;
    std::vector<std::pair<std::filesystem::path, ComputeUnits>> vadLoads;
    std::vector<VoiceActivityFrame> fileFrames;
    std::vector<float> frameProbabilities;
    std::vector<std::filesystem::path> analyzedFiles;
    std::vector<VoiceActivitySegmentation> segmentations;

    Task<std::shared_ptr<VoiceActivityManager>>
    loadVoiceActivityManager(std::filesystem::path model, ComputeUnits units) override {
        vadLoads.emplace_back(model, units);
        if (vadGate) {
            const OneShot<void> gate = *vadGate;
            co_await gate.value();
        }
        if (vadLoadError) {
            std::rethrow_exception(vadLoadError);
        }
        auto manager = std::make_shared<FakeVoiceActivityManager>();
        manager->owner = this;
        co_return manager;
    }
};

} // namespace vell::platform::testing
