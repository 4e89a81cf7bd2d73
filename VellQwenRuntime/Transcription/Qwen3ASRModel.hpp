#pragma once

// The Qwen3 speech recogniser: one stretch of mono 16 kHz audio becomes text. Features and audio
// embeddings are computed, the embeddings are spliced into a chat prompt over its audio
// placeholders, and the quantized decoder answers token by token; the text after the transcript
// marker "<asr_text>" is the result. One call recognises its audio as a whole (callers cut long
// recordings into chunks first).
//
// Threading: not safe for concurrent calls. Every operation runs to its end on the calling
// thread; the owner serialises all use of an instance and holds the tensor-runtime lease across
// each call. Loaded weights are only read; every call builds its prompt, cache and tokens from
// nothing and drops them when it returns.

#include "VellQwenRuntime/AudioEncoder/Qwen3AudioEncoder.hpp"
#include "VellQwenRuntime/AudioPreprocessing/WhisperFeatureExtractor.hpp"
#include "VellQwenRuntime/Config/TextDecoderConfig.hpp"
#include "VellQwenRuntime/Decoding/Qwen3DecodingOptions.hpp"
#include "VellQwenRuntime/QuantizedTextDecoder/QuantizedTextDecoder.hpp"
#include "VellQwenRuntime/Tokenizer/Qwen3Tokenizer.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vell {

class Qwen3ASRModel {
public:
    // Polled on the calling thread at fixed points; true stops the call. Must be cheap.
    using ShouldCancel = std::function<bool()>;
    // Called at most once, after decoding: true when the tokens end with the end-of-turn token.
    using OnCompletion = std::function<void(bool)>;
    // (fraction 0…1, message), called between loading steps on the loading thread.
    using ProgressHandler = std::function<void(double, const std::string&)>;

    static constexpr std::int64_t requiredSampleRate = 16000;

    // Hub repositories of the sizes; nothing in the application reads them.
    static constexpr const char* defaultModelId = "mlx-community/Qwen3-ASR-0.6B-4bit";
    static constexpr const char* largeModelId = "mlx-community/Qwen3-ASR-1.7B-8bit";

    // Encoder and feature extractor exist; decoder and tokenizer are absent until loading
    // installs them. Throws AudioEncoderError::invalidConfiguration for an unusable encoder.
    Qwen3ASRModel(const Qwen3AudioEncoderConfig& audioConfig, TextDecoderConfig textConfig);
    virtual ~Qwen3ASRModel() = default;
    Qwen3ASRModel(const Qwen3ASRModel&) = delete;
    Qwen3ASRModel& operator=(const Qwen3ASRModel&) = delete;

    // ---- loading and residency ----------------------------------------------------------

    // A ready model from an installed folder; hyper-parameters follow from `modelID` (size and
    // bit width). Every weight is checked at load. Throws Qwen3ASRLoadError (a required file is
    // missing), the tokenizer's errors, WeightLoadingError / QuantizedWeightMismatch (missing,
    // misshapen or mistyped tensors, no weight files) and the reader's errors.
    static std::unique_ptr<Qwen3ASRModel> load(const std::string& modelID,
                                               const std::filesystem::path& directory,
                                               const ProgressHandler& progressHandler = {});
    // The same with the hyper-parameters given rather than derived from an identifier.
    static std::unique_ptr<Qwen3ASRModel> load(const Qwen3AudioEncoderConfig& audioConfig,
                                               const TextDecoderConfig& textConfig,
                                               const std::filesystem::path& directory,
                                               const ProgressHandler& progressHandler = {});

    bool isLoaded() const noexcept { return isLoaded_; }
    // Replaces every weight with an empty tensor and clears the buffer cache; a second call
    // does nothing. An unloaded model is never loaded again.
    void unload();
    // Bytes held by the weights of the encoder and (when present) the decoder; 0 when unloaded.
    std::int64_t memoryFootprint() const;

    // ---- recognition ----------------------------------------------------------------------

    // The main entry. Cancellation before or during the prompt pass gives "" and no completion
    // report; during decoding, the text so far and a report of false. Audio too short for one
    // feature frame gives "" (reported complete: there was nothing to decode). Throws
    // Qwen3ASRRecognitionError for a sample rate other than 16,000 or an unloaded model,
    // nothing else.
    std::string transcribe(std::span<const float> audio, std::int64_t sampleRate,
                           const Qwen3DecodingOptions& options,
                           const ShouldCancel& shouldCancel = {},
                           const OnCompletion& onCompletion = {});
    // Single recordings without cancellation: plain greedy decoding up to 15 s, a 3-gram ban
    // beyond.
    std::string transcribe(std::span<const float> audio, std::int64_t sampleRate,
                           const std::optional<std::string>& language = std::nullopt,
                           std::int64_t maxTokens = 448,
                           const std::optional<std::string>& context = std::nullopt);

    // Several recordings in one call, one text per recording in input order; a recording
    // without a feature frame gives "". Throws as `transcribe` does.
    std::vector<std::string>
    transcribeBatch(const std::vector<std::vector<float>>& audios, std::int64_t sampleRate,
                    const std::optional<std::string>& language = std::nullopt,
                    const std::optional<std::int64_t>& maxTokens = std::nullopt,
                    const std::optional<std::string>& context = std::nullopt,
                    const Qwen3DecodingOptions& options = {});

    // Decodes from audio embeddings [1, N, D]. `maxTokens` bounds the count; of
    // `decodingOptions` only the decoding rule is read (penalty, n-gram ban, temperature).
    std::string generateText(const tensor::array& audioEmbeds,
                             const QuantizedTextModel& textDecoder,
                             const std::optional<std::string>& language, std::int64_t maxTokens,
                             const std::optional<std::string>& context,
                             const Qwen3DecodingOptions& decodingOptions,
                             const ShouldCancel& shouldCancel = {},
                             const OnCompletion& onCompletion = {}) const;

    // The prompt without its audio placeholders: the ids before them and the ids after them.
    static std::pair<std::vector<std::int32_t>, std::vector<std::int32_t>>
    buildPromptTokenIds(const std::optional<std::string>& language,
                        const std::optional<std::string>& context, const Qwen3Tokenizer* tokenizer);

    // Greedy decoding with one step of look-ahead; at most `maxTokens` ids, the stop token
    // included.
    static std::vector<std::int32_t> generateGreedyAsyncEval(const QuantizedTextModel& textDecoder,
                                                             const tensor::array& initialLogits,
                                                             KVCache cache, std::int64_t maxTokens,
                                                             const ShouldCancel& shouldCancel);
    // Host decoding with penalty, n-gram ban and temperature.
    static std::vector<std::int32_t> generateSlow(const QuantizedTextModel& textDecoder,
                                                  const tensor::array& initialLogits, KVCache cache,
                                                  std::int64_t maxTokens,
                                                  const Qwen3DecodingOptions& options,
                                                  const ShouldCancel& shouldCancel);
    static std::int32_t pickNextToken(const tensor::array& logits,
                                      const std::vector<std::int32_t>& generatedSoFar,
                                      const Qwen3DecodingOptions& options);

    // The batch helpers.
    static std::vector<std::string>
    decodeTokenBatch(const std::vector<std::vector<std::int32_t>>& allTokens,
                     const Qwen3Tokenizer* tokenizer);
    static std::vector<std::vector<std::size_t>>
    makeSeqLenBatches(const std::vector<std::int64_t>& seqLens, std::int64_t maxBatchSize);
    static bool isExperimentalBatchedDecodeEnabled();

    struct BatchItem {
        tensor::array embeds; // [1, N, D]
        std::int64_t seqLen;  // N
    };
    // Items of equal length decoded together with one joined cache. Throws
    // Qwen3ASRRecognitionError when the lengths differ.
    std::vector<std::string> generateTextBatched(const std::vector<BatchItem>& audioEmbedsBatch,
                                                 const QuantizedTextModel& textDecoder,
                                                 const std::optional<std::string>& language,
                                                 std::int64_t maxTokens,
                                                 const std::optional<std::string>& context) const;
    // Items of any length decoded together, one cache per item.
    std::vector<std::string>
    generateTextBatchedBulkSync(const std::vector<BatchItem>& audioEmbedsBatch,
                                const QuantizedTextModel& textDecoder,
                                const std::optional<std::string>& language, std::int64_t maxTokens,
                                const std::optional<std::string>& context) const;

    // ---- parts --------------------------------------------------------------------------

    std::shared_ptr<Qwen3AudioEncoder> audioEncoder;
    std::shared_ptr<const WhisperFeatureExtractor> featureExtractor;
    std::shared_ptr<QuantizedTextModel> textDecoder; // absent until loading installs it
    std::shared_ptr<const Qwen3Tokenizer> tokenizer; // absent until loading installs it
    TextDecoderConfig textConfig;

private:
    // Qwen3ASRRecognitionError for a rate other than 16,000 or a model that was unloaded.
    void requireUsable(std::int64_t sampleRate) const;
    // Features and embeddings [1, N, D] of audio with at least one feature frame.
    tensor::array encode(std::span<const float> audio);
    std::string notLoadedText(const tensor::array& audioEmbeds) const;
    // The whole prompt embedded, with the audio frames over the placeholders: [1, L, D].
    tensor::array splicedPrompt(const tensor::array& audioEmbeds,
                                const QuantizedTextModel& textDecoder,
                                const std::optional<std::string>& language,
                                const std::optional<std::string>& context) const;
    // The prompt pass of each item of a batch on its own: the greedy first token ([1]) and the
    // key/value cache of each, in batch order.
    struct PromptPasses {
        std::vector<tensor::array> firstTokens;
        std::vector<KVCache> caches;
    };
    PromptPasses promptPasses(const std::vector<BatchItem>& items,
                              const QuantizedTextModel& textDecoder,
                              const std::optional<std::string>& language,
                              const std::optional<std::string>& context) const;

    bool isLoaded_ = true;
};

} // namespace vell
