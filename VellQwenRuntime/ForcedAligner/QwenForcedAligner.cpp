#include "VellQwenRuntime/ForcedAligner/QwenForcedAligner.hpp"

#include "VellQwenRuntime/Decoding/Qwen3ASRTokens.hpp"
#include "VellQwenRuntime/ForcedAligner/QwenTimestampCorrection.hpp"
#include "VellQwenRuntime/ModelLoading/ClearParameters.hpp"
#include "VellQwenRuntime/ModelLoading/Qwen3ASRLoadError.hpp"
#include "VellQwenRuntime/WeightLoading/WeightLoader.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

namespace vell {

namespace t = tensor;

namespace {

TextDecoderConfig standardTextDecoder() {
    TextDecoderConfig config;
    config.vocabSize = 152064;
    config.hiddenSize = 1024;
    config.numLayers = 28;
    config.numHeads = 16;
    config.numKVHeads = 8;
    config.headDim = 128;
    config.intermediateSize = 3072;
    config.maxPositionEmbeddings = 65536;
    config.rmsNormEps = 1e-6f;
    config.ropeTheta = 1000000.0f;
    config.ropeScaling = std::nullopt;
    config.tieWordEmbeddings = true;
    config.groupSize = 64;
    config.bits = 8;
    return config;
}

bool keepsScalar(UChar32 c) {
    constexpr std::uint32_t kept = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    return c == 0x27 || (U_GET_GC_MASK(c) & kept) != 0;
}

} // namespace

const QwenForcedAligner::Configuration& QwenForcedAligner::Configuration::standard() {
    static const Configuration configuration{Qwen3AudioEncoderConfig::forcedAligner(),
                                             standardTextDecoder(), 5000};
    return configuration;
}

QwenForcedAligner::QwenForcedAligner(const Configuration& configuration)
    : audioEncoder_(std::make_shared<Qwen3AudioEncoder>(configuration.audioEncoder)),
      textDecoder_(std::make_shared<QuantizedTextModel>(configuration.textDecoder)),
      classifyHead_(std::make_shared<t::nn::Linear>(configuration.textDecoder.hiddenSize,
                                                    configuration.timestampClasses, false)) {}

std::unique_ptr<QwenForcedAligner> QwenForcedAligner::load(const std::filesystem::path& directory) {
    return load(directory, Configuration::standard());
}

std::unique_ptr<QwenForcedAligner> QwenForcedAligner::load(const std::filesystem::path& directory,
                                                           const Configuration& configuration) {
    for (const char* name : {"model.safetensors", "vocab.json", "merges.txt"}) {
        if (!std::filesystem::exists(directory / name))
            throw Qwen3ASRLoadError::missingFile(name);
    }
    Qwen3Tokenizer tokenizer;
    tokenizer.load(directory / "vocab.json");

    std::unique_ptr<QwenForcedAligner> aligner(new QwenForcedAligner(configuration));
    aligner->tokenizer_ = std::move(tokenizer);
    try {
        WeightLoader::loadAlignmentWeights(*aligner->audioEncoder_, *aligner->textDecoder_,
                                           *aligner->classifyHead_, directory);
    } catch (...) {
        aligner->unload();
        throw;
    }
    return aligner;
}

void QwenForcedAligner::unload() {
    if (!loaded_)
        return;
    clearParameters(*audioEncoder_);
    clearParameters(*textDecoder_);
    clearParameters(*classifyHead_);
    loaded_ = false;
}

std::string QwenForcedAligner::alignableText(std::string_view word) {
    std::string kept;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(word.data());
    const auto length = static_cast<std::int32_t>(word.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (c >= 0 && keepsScalar(c))
            kept.append(word.substr(static_cast<std::size_t>(start),
                                    static_cast<std::size_t>(offset - start)));
    }
    return kept;
}

QwenForcedAligner::Slots QwenForcedAligner::slot(const std::vector<std::string>& words,
                                                 const Encoder& encode) {
    Slots slots;
    for (const std::string& word : words) {
        const std::string text = alignableText(word);
        if (text.empty())
            throw QwenAlignmentError::unencodableText();
        const std::vector<std::int64_t> ids = encode(text);
        if (ids.empty())
            throw QwenAlignmentError::unencodableText();
        slots.ids.insert(slots.ids.end(), ids.begin(), ids.end());
        for (int slotIndex = 0; slotIndex < 2; ++slotIndex) {
            slots.positions.push_back(static_cast<std::int64_t>(slots.ids.size()));
            slots.ids.push_back(Qwen3ASRTokens::timestampTokenId);
        }
    }
    return slots;
}

t::array QwenForcedAligner::hiddenStates(std::span<const float> samples,
                                         const std::vector<std::int64_t>& ids,
                                         std::int64_t& frames) {
    const t::array features = featureExtractor_.extractFeatures(samples);
    const t::array encoded = t::expand_dims((*audioEncoder_)(t::expand_dims(features, 0)), 0);
    frames = encoded.shape(1);

    std::vector<std::int32_t> sequence;
    sequence.reserve(static_cast<std::size_t>(frames) + 2 + ids.size());
    sequence.push_back(static_cast<std::int32_t>(Qwen3ASRTokens::audioStartTokenId));
    sequence.insert(sequence.end(), static_cast<std::size_t>(frames),
                    static_cast<std::int32_t>(Qwen3ASRTokens::audioTokenId));
    sequence.push_back(static_cast<std::int32_t>(Qwen3ASRTokens::audioEndTokenId));
    for (const std::int64_t id : ids)
        sequence.push_back(static_cast<std::int32_t>(id));
    const auto length = static_cast<std::int64_t>(sequence.size());
    const t::array tokens = t::array::from_vector(sequence, {1, length});

    const t::array embedded = (*textDecoder_->embedTokens)(tokens);
    // The audio-pad embeddings are replaced by the encoder's frames.
    const t::array spliced =
        t::concatenate({t::slice(embedded, 1, 0, 1), t::astype(encoded, embedded.dtype()),
                        t::slice(embedded, 1, frames + 1, length)},
                       1);
    return (*textDecoder_)(std::nullopt, spliced).first;
}

std::vector<QwenAlignmentPrediction>
QwenForcedAligner::align(std::span<const float> samples, const std::vector<std::string>& words) {
    if (!loaded_)
        throw QwenAlignmentError::unloaded();
    const auto sampleCount = static_cast<std::int64_t>(samples.size());
    const auto wordCount = static_cast<std::int64_t>(words.size());
    if (sampleCount < 1 || sampleCount > maxSamples || wordCount < 1 || wordCount > maxWords ||
        !std::all_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s); })) {
        throw QwenAlignmentError::invalidInput();
    }
    // Fewer than one hop of samples leaves the encoder nothing to read: there is no audio to
    // place the words in.
    if (WhisperFeatureExtractor::frameCount(sampleCount) == 0)
        throw QwenAlignmentError::invalidInput();

    const Slots slots =
        slot(words, [this](std::string_view text) { return tokenizer_.encode(text); });
    std::int64_t frames = 0;
    const t::array hidden = hiddenStates(samples, slots.ids, frames);

    std::vector<std::int32_t> rows;
    rows.reserve(slots.positions.size());
    for (const std::int64_t position : slots.positions)
        rows.push_back(static_cast<std::int32_t>(position + frames + 2));
    const t::array indexes = t::array::from_vector(rows, {static_cast<std::int64_t>(rows.size())});
    const t::array gathered = t::take(t::squeeze(hidden, 0), indexes, 0);
    const t::array logits = (*classifyHead_)(t::astype(gathered, t::float32));
    const std::vector<std::uint32_t> raw = t::argmax(logits, -1).to_vector<std::uint32_t>();

    const std::vector<std::int64_t> classes =
        QwenTimestampCorrection::correct({raw.begin(), raw.end()});
    std::vector<QwenAlignmentPrediction> predictions;
    predictions.reserve(words.size());
    for (std::size_t i = 0; i + 1 < classes.size(); i += 2) {
        predictions.push_back({static_cast<double>(classes[i]) * secondsPerClass,
                               static_cast<double>(classes[i + 1]) * secondsPerClass});
    }
    return predictions;
}

} // namespace vell
