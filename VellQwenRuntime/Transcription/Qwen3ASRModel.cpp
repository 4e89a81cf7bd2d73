#include "VellQwenRuntime/Transcription/Qwen3ASRModel.hpp"

#include "VellCore/Text/UTF8.hpp"
#include "VellQwenRuntime/Decoding/Qwen3ASRTokens.hpp"
#include "VellQwenRuntime/QuantizedTextDecoder/GreedyDecodeSession.hpp"
#include "VellQwenRuntime/Transcription/DecodingSteps.hpp"
#include "VellQwenRuntime/Transcription/HostSampling.hpp"
#include "VellQwenRuntime/Transcription/Qwen3ASRRecognitionError.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <unicode/uchar.h>

#include <iterator>

namespace vell {

using tensor::array;

namespace {

constexpr std::int32_t eos = static_cast<std::int32_t>(Qwen3ASRTokens::eosTokenId);

bool cancelled(const Qwen3ASRModel::ShouldCancel& shouldCancel) {
    return shouldCancel && shouldCancel();
}

void report(const Qwen3ASRModel::OnCompletion& onCompletion, bool complete) {
    if (onCompletion)
        onCompletion(complete);
}

double durationSeconds(std::size_t samples, std::int64_t sampleRate) {
    return sampleRate < 1 ? 0.0 : static_cast<double>(samples) / static_cast<double>(sampleRate);
}

// Tab and the space separators; line breaks stay.
std::string_view trimSpaces(std::string_view text) {
    const auto isSpace = [](char32_t scalar) {
        return scalar == U'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
    };
    std::optional<std::size_t> first;
    std::size_t last = 0;
    const text::ScalarView scalars(text);
    for (auto it = scalars.begin(); it != scalars.end(); ++it) {
        if (isSpace(*it))
            continue;
        if (!first)
            first = it.offset();
        last = std::next(it).offset();
    }
    return first ? text.substr(*first, last - *first) : std::string_view();
}

void appendTokens(std::vector<std::int32_t>& ids, const Qwen3Tokenizer& tokenizer,
                  std::string_view text) {
    for (const std::int64_t id : tokenizer.encode(text))
        ids.push_back(static_cast<std::int32_t>(id));
}

// The answer's text: what follows the transcript marker, or the whole decoded text without one.
std::string outputText(const std::vector<std::int32_t>& tokens, const Qwen3Tokenizer* tokenizer) {
    if (!tokenizer) {
        std::string joined;
        for (const std::int32_t id : tokens) {
            if (!joined.empty())
                joined += ' ';
            joined += std::to_string(id);
        }
        return joined;
    }
    const std::string decoded =
        tokenizer->decode(std::vector<std::int64_t>(tokens.begin(), tokens.end()));
    static constexpr std::string_view marker = "<asr_text>";
    const std::size_t found = decoded.find(marker);
    if (found == std::string::npos)
        return decoded;
    return std::string(trimSpaces(std::string_view(decoded).substr(found + marker.size())));
}

// The greedy id of logits [1, 1, V], as an int32 array of one element.
array greedyToken(const array& logits) {
    return DecodingSteps::greedyTokens(logits);
}

// One decoder step for a single token id (one element): the next logits, the cache extended.
std::pair<array, KVCache> step(const QuantizedTextModel& decoder, const array& token,
                               const KVCache& cache) {
    const array ids = tensor::reshape(token, {1, 1});
    auto [hidden, next] = decoder(ids, std::nullopt, std::nullopt, cache);
    return {DecodingSteps::lastPositionLogits(decoder, hidden), std::move(next)};
}

} // namespace

Qwen3ASRModel::Qwen3ASRModel(const Qwen3AudioEncoderConfig& audioConfig,
                             TextDecoderConfig textConfig)
    : audioEncoder(std::make_shared<Qwen3AudioEncoder>(audioConfig)),
      featureExtractor(std::make_shared<WhisperFeatureExtractor>()),
      textConfig(std::move(textConfig)) {}

void Qwen3ASRModel::requireUsable(std::int64_t sampleRate) const {
    if (sampleRate != requiredSampleRate)
        throw Qwen3ASRRecognitionError::unsupportedSampleRate(sampleRate);
    if (!isLoaded_)
        throw Qwen3ASRRecognitionError::modelUnloaded();
}

array Qwen3ASRModel::encode(std::span<const float> audio) {
    const array features = featureExtractor->extractFeatures(audio);
    return tensor::expand_dims((*audioEncoder)(tensor::expand_dims(features, 0)), 0);
}

std::string Qwen3ASRModel::notLoadedText(const array& audioEmbeds) const {
    std::string shape;
    for (const std::int64_t dimension : audioEmbeds.shape()) {
        if (!shape.empty())
            shape += ", ";
        shape += std::to_string(dimension);
    }
    return "[Audio encoded: [" + shape + "]] - Text decoder not loaded";
}

std::string Qwen3ASRModel::transcribe(std::span<const float> audio, std::int64_t sampleRate,
                                      const Qwen3DecodingOptions& options,
                                      const ShouldCancel& shouldCancel,
                                      const OnCompletion& onCompletion) {
    if (cancelled(shouldCancel))
        return "";
    const Qwen3DecodingOptions effective =
        appliedToRecording(options, durationSeconds(audio.size(), sampleRate));
    requireUsable(sampleRate);
    // Too short for one feature frame: there is nothing for the encoder, and nothing was left
    // undecoded, so the chunk counts as complete.
    if (WhisperFeatureExtractor::frameCount(static_cast<std::int64_t>(audio.size())) == 0) {
        report(onCompletion, true);
        return "";
    }
    const array features = featureExtractor->extractFeatures(audio);
    if (cancelled(shouldCancel))
        return "";
    const array encoded = (*audioEncoder)(tensor::expand_dims(features, 0));
    if (cancelled(shouldCancel))
        return "";
    const array audioEmbeds = tensor::expand_dims(encoded, 0);
    if (!textDecoder)
        return notLoadedText(audioEmbeds);
    return generateText(audioEmbeds, *textDecoder, options.language, options.maxTokens,
                        options.context, effective, shouldCancel, onCompletion);
}

std::string Qwen3ASRModel::transcribe(std::span<const float> audio, std::int64_t sampleRate,
                                      const std::optional<std::string>& language,
                                      std::int64_t maxTokens,
                                      const std::optional<std::string>& context) {
    Qwen3DecodingOptions options;
    options.maxTokens = maxTokens;
    options.language = language;
    options.context = context;
    const Qwen3DecodingOptions effective =
        appliedToRecording(options, durationSeconds(audio.size(), sampleRate));
    requireUsable(sampleRate);
    if (WhisperFeatureExtractor::frameCount(static_cast<std::int64_t>(audio.size())) == 0)
        return "";
    const array audioEmbeds = encode(audio);
    if (!textDecoder)
        return notLoadedText(audioEmbeds);
    const Qwen3DecodingOptions rule = isPlain(effective) ? Qwen3DecodingOptions{} : effective;
    return generateText(audioEmbeds, *textDecoder, language, maxTokens, context, rule);
}

std::pair<std::vector<std::int32_t>, std::vector<std::int32_t>>
Qwen3ASRModel::buildPromptTokenIds(const std::optional<std::string>& language,
                                   const std::optional<std::string>& context,
                                   const Qwen3Tokenizer* tokenizer) {
    using namespace Qwen3ASRTokens;
    const auto id = [](std::int64_t value) { return static_cast<std::int32_t>(value); };
    std::vector<std::int32_t> prefix = {id(imStartTokenId), id(systemTokenId), id(newlineTokenId)};
    if (context && !context->empty() && tokenizer)
        appendTokens(prefix, *tokenizer, *context);
    prefix.insert(prefix.end(), {id(imEndTokenId), id(newlineTokenId), id(imStartTokenId),
                                 id(userTokenId), id(newlineTokenId), id(audioStartTokenId)});
    std::vector<std::int32_t> suffix = {id(audioEndTokenId),  id(imEndTokenId),
                                        id(newlineTokenId),   id(imStartTokenId),
                                        id(assistantTokenId), id(newlineTokenId)};
    if (language && tokenizer)
        appendTokens(suffix, *tokenizer, "language " + *language);
    suffix.push_back(id(asrTextTokenId));
    return {std::move(prefix), std::move(suffix)};
}

array Qwen3ASRModel::splicedPrompt(const array& audioEmbeds, const QuantizedTextModel& decoder,
                                   const std::optional<std::string>& language,
                                   const std::optional<std::string>& context) const {
    const auto [prefix, suffix] = buildPromptTokenIds(language, context, tokenizer.get());
    const std::int64_t frames = audioEmbeds.shape(1);
    std::vector<std::int32_t> ids = prefix;
    ids.insert(ids.end(), static_cast<std::size_t>(frames),
               static_cast<std::int32_t>(Qwen3ASRTokens::audioTokenId));
    ids.insert(ids.end(), suffix.begin(), suffix.end());
    const auto length = static_cast<std::int64_t>(ids.size());
    const array text = (*decoder.embedTokens)(array::from_vector(ids, {1, length}));
    const auto before = static_cast<std::int64_t>(prefix.size());
    return tensor::concatenate({tensor::slice(text, 1, 0, before),
                                tensor::astype(audioEmbeds, text.dtype()),
                                tensor::slice(text, 1, before + frames, length)},
                               1);
}

std::string Qwen3ASRModel::generateText(const array& audioEmbeds, const QuantizedTextModel& decoder,
                                        const std::optional<std::string>& language,
                                        std::int64_t maxTokens,
                                        const std::optional<std::string>& context,
                                        const Qwen3DecodingOptions& decodingOptions,
                                        const ShouldCancel& shouldCancel,
                                        const OnCompletion& onCompletion) const {
    if (cancelled(shouldCancel))
        return "";
    const array input = splicedPrompt(audioEmbeds, decoder, language, context);
    auto [hidden, cache] = decoder(std::nullopt, input);
    if (cancelled(shouldCancel))
        return "";
    const array initialLogits = DecodingSteps::lastPositionLogits(decoder, hidden);
    const std::vector<std::int32_t> tokens =
        isPlain(decodingOptions) ? generateGreedyAsyncEval(decoder, initialLogits, std::move(cache),
                                                           maxTokens, shouldCancel)
                                 : generateSlow(decoder, initialLogits, std::move(cache), maxTokens,
                                                decodingOptions, shouldCancel);
    report(onCompletion, !tokens.empty() && tokens.back() == eos);
    return outputText(tokens, tokenizer.get());
}

std::vector<std::int32_t> Qwen3ASRModel::generateGreedyAsyncEval(const QuantizedTextModel& decoder,
                                                                 const array& initialLogits,
                                                                 KVCache cache,
                                                                 std::int64_t maxTokens,
                                                                 const ShouldCancel& shouldCancel) {
    std::vector<std::int32_t> tokens;
    if (maxTokens < 1)
        return tokens;
    tokens.reserve(static_cast<std::size_t>(std::min<std::int64_t>(maxTokens, 4096)));
    // The steps run on memory set aside once, as one team of threads each, where the decoder
    // allows it; the decoder's own call otherwise. Both choose the same tokens. The session's
    // cache grows on its own past the room asked for here.
    if (const auto session =
            GreedyDecodeSession::start(decoder, cache, std::min<std::int64_t>(maxTokens, 128))) {
        std::int32_t value = greedyToken(initialLogits).item<std::int32_t>();
        for (std::int64_t i = 1;; ++i) {
            if (cancelled(shouldCancel))
                return tokens;
            tokens.push_back(value);
            if (value == eos || i >= maxTokens)
                return tokens;
            value = session->step(value);
        }
    }
    array current = greedyToken(initialLogits);
    for (std::int64_t i = 1;; ++i) {
        if (cancelled(shouldCancel)) {
            tensor::synchronize();
            return tokens;
        }
        // Evaluation is eager here, so a step queued ahead would be computed at once: the next
        // step runs only once the current token is known not to end the answer.
        const std::int32_t value = current.item<std::int32_t>();
        tokens.push_back(value);
        if (value == eos || i >= maxTokens)
            return tokens;
        auto [logits, next] = step(decoder, current, cache);
        current = greedyToken(logits);
        cache = std::move(next);
    }
}

std::vector<std::int32_t> Qwen3ASRModel::generateSlow(const QuantizedTextModel& decoder,
                                                      const array& initialLogits, KVCache cache,
                                                      std::int64_t maxTokens,
                                                      const Qwen3DecodingOptions& options,
                                                      const ShouldCancel& shouldCancel) {
    std::vector<std::int32_t> tokens;
    if (maxTokens < 1)
        return tokens;
    tokens.push_back(pickNextToken(initialLogits, tokens, options));
    while (static_cast<std::int64_t>(tokens.size()) < maxTokens) {
        if (cancelled(shouldCancel) || tokens.back() == eos)
            break;
        auto [logits, next] = step(decoder, array(tokens.back()), cache);
        cache = std::move(next);
        tokens.push_back(pickNextToken(logits, tokens, options));
    }
    return tokens;
}

std::int32_t Qwen3ASRModel::pickNextToken(const array& logits,
                                          const std::vector<std::int32_t>& generatedSoFar,
                                          const Qwen3DecodingOptions& options) {
    if (isPlain(options)) {
        // One row of logits, whatever its leading axes.
        return tensor::astype(tensor::argmax(tensor::flatten(logits)), tensor::int32)
            .item<std::int32_t>();
    }
    std::vector<float> values =
        tensor::astype(tensor::flatten(logits), tensor::float32).to_vector<float>();
    static const HostSampling::UniformSource uniform = HostSampling::systemUniformSource();
    return HostSampling::chooseToken(std::move(values), generatedSoFar, options, uniform);
}

std::vector<std::string>
Qwen3ASRModel::decodeTokenBatch(const std::vector<std::vector<std::int32_t>>& allTokens,
                                const Qwen3Tokenizer* tokenizer) {
    std::vector<std::string> texts;
    texts.reserve(allTokens.size());
    for (const auto& tokens : allTokens)
        texts.push_back(outputText(tokens, tokenizer));
    return texts;
}

} // namespace vell
