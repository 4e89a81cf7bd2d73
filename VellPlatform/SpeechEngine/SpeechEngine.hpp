#pragma once

// The on-device speech engine: the neural runtime that runs the Parakeet recognisers and the
// auxiliary CTC vocabulary model from installed model folders. The adapters in VellLocalASR
// call exactly these operations; the engine never downloads anything (its model hub is put
// offline at start-up, and every file comes from the model store).
//
// Threading: every member may be called from any thread. Loaded objects are shared, read-only
// handles; a recogniser serialises its own calls.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellPlatform/SpeechEngine/AcousticEvidence.hpp"
#include "VellPlatform/SpeechEngine/CompiledModel.hpp"
#include "VellPlatform/SpeechEngine/VoiceActivity.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vell::platform {

// Which Parakeet model a folder holds.
enum class ParakeetModelVersion { englishV2, multilingualV3, ultra, tdtCTC110M, japanese };

// The settings a recogniser is created with; the meaning of each is the engine's.
struct RecognizerSettings {
    std::int64_t sampleRate = 16000;
    bool includeTokenDuration = true;
    std::int64_t maxSymbolsPerStep = 10;
    std::vector<std::int64_t> durationBins{0, 1, 2, 3, 4};
    std::int64_t blankID = 1024;
    std::int64_t boundarySearchFrames = 20;
    std::int64_t maxTokensPerChunk = 150;
    std::int64_t consecutiveBlankLimit = 5;
    std::int64_t encoderHiddenSize = 1024;
    std::int64_t parallelChunkConcurrency = 4;
    bool streamingEnabled = true;
    std::int64_t streamingThresholdSamples = 480000;
    bool melChunkContext = true;
    bool dualDecodeArbitration = false;
    bool seamGapRepair = true;
    double seamGapMinimumSeconds = 1.5;

    friend bool operator==(const RecognizerSettings&, const RecognizerSettings&) = default;
};

// A language the engine knows, by its two-letter code.
struct SpeechLanguage {
    std::string code;
    friend bool operator==(const SpeechLanguage&, const SpeechLanguage&) = default;
};

// A loaded Parakeet model set; opaque to the adapters.
class ParakeetModelSet {
public:
    virtual ~ParakeetModelSet() = default;
};

// Phrase boosting inside the recogniser's decoder (the TurboBias joint).
struct PhraseBoostingSettings {
    float contextScore = 1.0F;
    float depthScaling = 2.0F;
    float alpha = 1.0F;
    float unknownTokenScore = 0.0F;
    bool caseInsensitive = true;
    float scoringTemperature = 10.0F;
    bool penalizeSubSplitPhrases = true;

    friend bool operator==(const PhraseBoostingSettings&, const PhraseBoostingSettings&) = default;
};

class PhraseBoostingContext {
public:
    virtual ~PhraseBoostingContext() = default;
    // How many phrases the context skipped as unsupported.
    virtual std::int64_t skippedPhraseCount() const = 0;
};

// The engine's own error of phrase boosting (an unusable phrase list); told apart from the
// failures of the coupled model's files.
class PhraseBoostingError : public Error {
public:
    using Error::Error;
};

// The TDT decoder's state for one recognition pass.
class TDTDecoderState {
public:
    virtual ~TDTDecoderState() = default;
};

struct TokenTiming {
    std::string token;
    std::int64_t tokenID = 0;
    double startTime = 0;
    double endTime = 0;
    float confidence = 0;
    friend bool operator==(const TokenTiming&, const TokenTiming&) = default;
};

// Why phrase boosting stopped during a pass.
enum class PhraseBoostingFailureReason { workspaceUnavailable, jointUnavailable, predictionFailed };

struct RecognitionResult {
    std::string text;
    float confidence = 0;
    // The engine's own processing time, seconds.
    double processingTime = 0;
    std::optional<std::vector<TokenTiming>> tokenTimings;
    // The dictionary phrases boosting matched.
    std::optional<std::vector<std::string>> boostedPhrases;
    std::optional<bool> phraseBoostingFailed;
    std::optional<PhraseBoostingFailureReason> phraseBoostingFailureReason;
};

class ParakeetRecognizer {
public:
    virtual ~ParakeetRecognizer() = default;
    virtual Task<std::int64_t> decoderLayerCount() = 0;
    virtual Task<std::shared_ptr<TDTDecoderState>> makeDecoderState(std::int64_t layers) = 0;
    // Recognises the file; the decoder state is updated in place.
    virtual Task<RecognitionResult> recognize(std::filesystem::path file,
                                              std::shared_ptr<TDTDecoderState> state,
                                              std::optional<SpeechLanguage> language,
                                              std::shared_ptr<PhraseBoostingContext> boosting) = 0;
    // The recogniser stops using its decoder-boosting joint.
    virtual Task<void> unloadPhraseBoostingJoint() = 0;
    // Loads the phrase-boosting joint from `directory` into this recogniser.
    virtual Task<void> loadPhraseBoostingJoint(std::filesystem::path directory) = 0;
    virtual Task<std::shared_ptr<PhraseBoostingContext>>
    makePhraseBoostingContext(std::vector<std::string> phrases, PhraseBoostingSettings settings,
                              std::optional<std::vector<float>> weights,
                              bool skipUnsupportedPhrases) = 0;
};

// The auxiliary CTC vocabulary model: a mel-spectrogram model and an encoder with a CTC head,
// with the token vocabulary. The models live as long as the set.
class CTCModelSet {
public:
    virtual ~CTCModelSet() = default;
    virtual std::size_t tokenVocabularySize() const = 0;
    virtual CompiledModel& melSpectrogramModel() = 0;
    virtual CompiledModel& encoderModel() = 0;
    // The engine's optimised options, the ones its recogniser predicts with.
    virtual PredictionOptions predictionOptions() const = 0;
};

class CTCTokenizer {
public:
    virtual ~CTCTokenizer() = default;
    // The token ids of `text`; empty when it cannot be encoded.
    virtual std::vector<std::int64_t> encode(std::string_view text) const = 0;
};

class KeywordSpotter {
public:
    virtual ~KeywordSpotter() = default;
};

// One term of a vocabulary context: its text and CTC token ids.
struct VocabularyContextTerm {
    std::string text;
    std::vector<std::int64_t> tokenIDs;
    friend bool operator==(const VocabularyContextTerm&, const VocabularyContextTerm&) = default;
};

struct VocabularyContextSettings {
    std::vector<VocabularyContextTerm> terms;
    float alpha = 0.5F;
    float minimumCTCScore = -12.0F;
    float minimumSimilarity = 0.52F;
    float minimumCombinedConfidence = 0.54F;
    std::int64_t minimumTermLength = 3;

    friend bool operator==(const VocabularyContextSettings&,
                           const VocabularyContextSettings&) = default;
};

struct RescueSimilarities {
    float singleWord = 0;
    float multiWord = 0;
    friend bool operator==(const RescueSimilarities&, const RescueSimilarities&) = default;
};

struct VocabularyRescorerSettings {
    bool adaptiveThresholds = true;
    std::int64_t referenceTokenCount = 3;
    std::int64_t shortTermTaperPivot = 7;
    float shortTermTaperExponent = 3.0F;
    bool spotterRescue = false;
    RescueSimilarities rescue;

    friend bool operator==(const VocabularyRescorerSettings&,
                           const VocabularyRescorerSettings&) = default;
};

class VocabularyRescorer {
public:
    virtual ~VocabularyRescorer() = default;
    // Dictionary candidates for the primary transcript from the CTC log-probabilities.
    virtual Task<AcousticEvidence> evaluateCandidates(std::string primaryText,
                                                      std::vector<TokenTiming> tokenTimings,
                                                      std::vector<std::vector<float>> logProbs,
                                                      double frameDuration, float contextBiasWeight,
                                                      double margin, float minimumSimilarity) = 0;
};

// One finalised speaker segment of a diarizer's timeline, in model frames.
struct DiarizerSegment {
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
    float frameDuration = 0; // seconds per frame
    friend bool operator==(const DiarizerSegment&, const DiarizerSegment&) = default;
};

// Finalised segments per speaker slot.
using DiarizerTimeline = std::map<std::int64_t, std::vector<DiarizerSegment>>;

class LSEENDModel {
public:
    virtual ~LSEENDModel() = default;
};

// The LS-EEND diarizer. Synchronous; used by one owner at a time.
class LSEENDDiarizer {
public:
    virtual ~LSEENDDiarizer() = default;
    // The timeline after the whole file, every segment finalised, no speakers kept from before.
    virtual DiarizerTimeline diarizeFile(const std::filesystem::path& file) = 0;
    // Starts a fresh stream: no speakers, no frames.
    virtual void reset() = 0;
    // Appends mono samples at `sampleRate` to the stream (the engine resamples them itself).
    virtual void processSamples(std::span<const float> samples, double sampleRate) = 0;
    // Processes the rest of the stream and finalises its segments.
    virtual void finalizeSession() = 0;
    virtual DiarizerTimeline timeline() const = 0;
};

// The Nemotron 3 diarization model's configuration; the engine's preset gives eight speaker
// columns, 16 kHz input and output frames 10 ms apart.
struct NemotronConfiguration {
    std::int64_t speakerCount = 8;
    std::int64_t sampleRate = 16000;
    std::string modelFileName = "Nemotron3Diarizer_fast32.mlmodelc";
    friend bool operator==(const NemotronConfiguration&, const NemotronConfiguration&) = default;
};

class NemotronModels {
public:
    virtual ~NemotronModels() = default;
};

// Speaker probabilities of one processed chunk: frame by frame, `speakerCount` per frame.
struct DiarizerChunkResult {
    std::vector<float> probabilities;
    std::int64_t frameCount = 0;
    std::int64_t speakerCount = 0;
};

// A Nemotron 3 diarizer with its own stream state. Synchronous; one owner at a time.
class NemotronDiarizer {
public:
    virtual ~NemotronDiarizer() = default;
    virtual void reset() = 0;
    // Buffers mono samples at 16 kHz.
    virtual void append(std::span<const float> samples) = 0;
    // Chunk results for the audio buffered so far (possibly none).
    virtual std::vector<DiarizerChunkResult> process() = 0;
    // Chunk results for the rest of the buffered audio.
    virtual std::vector<DiarizerChunkResult> finish() = 0;
};

// A recording decoded to mono samples at a fixed rate and kept on disk while it is read.
class DiskBackedSampleSource {
public:
    virtual ~DiskBackedSampleSource() = default;
    virtual std::int64_t sampleCount() const = 0;
    // Copies samples [from, from + into.size()) into `into`.
    virtual void copySamples(std::int64_t from, std::span<float> into) = 0;
    // Removes what the source keeps on disk.
    virtual void cleanUp() = 0;
};

// One segment of the offline pyannote pipeline's result.
struct OfflineDiarizationSegment {
    std::string speakerLabel;
    float startTime = 0;
    float endTime = 0;
};

class OfflineDiarizerModels {
public:
    virtual ~OfflineDiarizerModels() = default;
};

// The offline pyannote pipeline (segmentation, embeddings, clustering refined by VBx).
class OfflineDiarizer {
public:
    virtual ~OfflineDiarizer() = default;
    // The segments of the whole recording, in the pipeline's order.
    virtual Task<std::vector<OfflineDiarizationSegment>> process(std::filesystem::path file) = 0;
};

class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;

    // Switches the model hub to offline mode, so the engine never fetches models itself.
    virtual void setModelHubOffline(bool offline) = 0;

    // ---- recognition --------------------------------------------------------------------
    // The Parakeet model set of `directory` (8-bit encoder variant, the engine's default
    // compute units). Throws the engine's error when files are missing or do not load.
    virtual Task<std::shared_ptr<ParakeetModelSet>>
    loadParakeetModels(std::filesystem::path directory, ParakeetModelVersion version) = 0;
    virtual Task<std::shared_ptr<ParakeetRecognizer>>
    makeRecognizer(RecognizerSettings settings, std::shared_ptr<ParakeetModelSet> models) = 0;
    // The engine's language for a two-letter code; absent for a code it does not know.
    virtual std::optional<SpeechLanguage> language(std::string_view code) const = 0;

    // ---- auxiliary CTC vocabulary ---------------------------------------------------------
    // The 110M CTC model set of `directory`.
    virtual Task<std::shared_ptr<CTCModelSet>> loadCTCModels(std::filesystem::path directory) = 0;
    virtual Task<std::shared_ptr<CTCTokenizer>>
    loadCTCTokenizer(std::filesystem::path directory) = 0;
    virtual std::shared_ptr<KeywordSpotter> makeKeywordSpotter(std::shared_ptr<CTCModelSet> models,
                                                               std::int64_t blankID) = 0;
    virtual Task<std::shared_ptr<VocabularyRescorer>>
    makeVocabularyRescorer(std::shared_ptr<KeywordSpotter> spotter,
                           VocabularyContextSettings context, VocabularyRescorerSettings settings,
                           std::filesystem::path ctcModelDirectory) = 0;
    virtual RescueSimilarities defaultRescueSimilarities() const = 0;
    // The file resampled to 32-bit float mono at 16 kHz; throws for an unreadable file.
    virtual Task<std::vector<float>> resampleFile(std::filesystem::path file) = 0;

    // ---- diarization ------------------------------------------------------------------------
    // Synchronous: the callers run them on their own executors.
    virtual std::shared_ptr<LSEENDModel> loadLSEENDModel(const std::filesystem::path& model,
                                                         ComputeUnits units) = 0;
    // A diarizer with the engine's default timeline configuration.
    virtual std::shared_ptr<LSEENDDiarizer>
    makeLSEENDDiarizer(std::shared_ptr<LSEENDModel> model) = 0;

    virtual NemotronConfiguration nemotronPreset() const = 0;
    virtual Task<std::shared_ptr<NemotronModels>>
    loadNemotronModels(NemotronConfiguration configuration, std::filesystem::path directory,
                       ComputeUnits units) = 0;
    virtual std::shared_ptr<NemotronDiarizer>
    makeNemotronDiarizer(const NemotronConfiguration& configuration,
                         std::shared_ptr<NemotronModels> models) = 0;
    // The recording at `file` decoded to mono samples at `sampleRate`.
    virtual std::unique_ptr<DiskBackedSampleSource>
    openSampleSource(const std::filesystem::path& file, double sampleRate) = 0;

    // The offline pipeline's models under `baseDirectory` (the engine's default layout).
    virtual Task<std::shared_ptr<OfflineDiarizerModels>>
    loadOfflineDiarizerModels(std::optional<std::filesystem::path> baseDirectory) = 0;
    // A diarizer with the default offline configuration, initialised with the models.
    virtual std::shared_ptr<OfflineDiarizer>
    makeOfflineDiarizer(std::shared_ptr<OfflineDiarizerModels> models) = 0;

    // ---- warm-up ------------------------------------------------------------------------------
    // Loads the compiled model at `bundle` with the compute units (low-precision accumulation
    // on the GPU allowed) and lets it go again.
    virtual Task<void> loadCompiledModel(std::filesystem::path bundle, ComputeUnits units) = 0;

    // ---- voice activity -----------------------------------------------------------------------
    // Loads the compiled Silero model and makes the voice-activity manager with the default
    // configuration (speech threshold 0.85, no debug output).
    virtual Task<std::shared_ptr<VoiceActivityManager>>
    loadVoiceActivityManager(std::filesystem::path model, ComputeUnits units) = 0;
};

} // namespace vell::platform
