#include "VellQwenRuntime/AudioEncoder/Qwen3AudioEncoder.hpp"

#include "VellQwenRuntime/AudioEncoder/AudioEncoderError.hpp"

#include "VellTensor/Ops/Fast.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace vell {

namespace t = vell::tensor;

namespace {

// Three stride-2 convolutions shrink both the mel and the time axis by 8, rounding up.
constexpr std::int64_t downsampling = 8;

std::int64_t ceilDiv(std::int64_t value, std::int64_t divisor) {
    return (value + divisor - 1) / divisor;
}

// Embeddings a chunk of `frames` mel frames keeps (the rest of its convolved width came from
// the zero fill).
std::int64_t validLength(std::int64_t frames) {
    return ceilDiv(frames, downsampling);
}

void checkConfiguration(const Qwen3AudioEncoderConfig& config) {
    const auto fail = [](const std::string& detail) {
        throw AudioEncoderError::invalidConfiguration(detail);
    };
    if (config.nWindow <= 0)
        fail("nWindow must be positive");
    if (config.nWindowInfer < 2 * config.nWindow)
        fail("nWindowInfer must cover at least one chunk");
    if (config.encoderAttentionHeads <= 0)
        fail("encoderAttentionHeads must be positive");
    if (config.dModel < 4 || config.dModel % 2 != 0)
        fail("dModel must be even and at least 4");
    if (config.downsampleHiddenSize <= 0)
        fail("downsampleHiddenSize must be positive");
    if (config.convOutInputDim != config.downsampleHiddenSize * validLength(config.numMelBins)) {
        fail("convOutInputDim must be downsampleHiddenSize × " +
             std::to_string(validLength(config.numMelBins)));
    }
}

} // namespace

t::array createSinusoidalPositionEmbeddings(std::int64_t seqLen, std::int64_t dModel) {
    const std::int64_t half = dModel / 2;
    const float increment = -9.2103405f / static_cast<float>(half - 1); // −ln 10000 over the steps
    std::vector<float> table(static_cast<std::size_t>(seqLen * dModel), 0.0f);
    for (std::int64_t j = 0; j < half; ++j) {
        const float inverse = std::exp(static_cast<float>(j) * increment);
        for (std::int64_t position = 0; position < seqLen; ++position) {
            const float angle = static_cast<float>(position) * inverse;
            float* row = table.data() + position * dModel;
            row[j] = std::sin(angle);
            row[half + j] = std::cos(angle);
        }
    }
    return t::array(table, {1, seqLen, dModel});
}

Qwen3AudioEncoder::Qwen3AudioEncoder(Qwen3AudioEncoderConfig config) : config_(config) {
    checkConfiguration(config_);
    const std::int64_t channels = config_.downsampleHiddenSize;
    conv2d1_ = std::make_shared<t::nn::Conv2d>(1, channels, std::pair{3, 3}, std::pair{2, 2},
                                               std::pair{1, 1});
    conv2d2_ = std::make_shared<t::nn::Conv2d>(channels, channels, std::pair{3, 3}, std::pair{2, 2},
                                               std::pair{1, 1});
    conv2d3_ = std::make_shared<t::nn::Conv2d>(channels, channels, std::pair{3, 3}, std::pair{2, 2},
                                               std::pair{1, 1});
    convOut_ = std::make_shared<t::nn::Linear>(config_.convOutInputDim, config_.dModel, false);
    lnPost_ = std::make_shared<t::nn::LayerNorm>(config_.dModel, config_.layerNormEps);
    proj1_ = std::make_shared<t::nn::Linear>(config_.dModel, config_.dModel);
    proj2_ = std::make_shared<t::nn::Linear>(config_.dModel, config_.outputDim);
    register_module("conv2d1", conv2d1_);
    register_module("conv2d2", conv2d2_);
    register_module("conv2d3", conv2d3_);
    register_module("conv_out", convOut_);
    register_module("ln_post", lnPost_);
    register_module("proj1", proj1_);
    register_module("proj2", proj2_);
    auto layers = std::make_shared<t::nn::Sequential>();
    for (std::int64_t i = 0; i < config_.encoderLayers; ++i) {
        layers_.push_back(
            std::make_shared<AudioEncoderLayer>(config_.dModel, config_.encoderAttentionHeads,
                                                config_.encoderFFNDim, config_.layerNormEps));
        layers->append(layers_.back());
    }
    register_module("layers", layers);
}

std::int64_t Qwen3AudioEncoder::getOutputLength(std::int64_t frames) const {
    const std::int64_t chunk = chunkFrames();
    const std::int64_t tail = frames % chunk;
    return validLength(chunk) * (frames / chunk) + (tail > 0 ? validLength(tail) : 0);
}

std::vector<std::int64_t> Qwen3AudioEncoder::attentionWindows(std::int64_t frames) const {
    const std::int64_t length = getOutputLength(frames);
    // The widest chunk sets the window: 8 chunks of 13 for any input of a full chunk or more.
    const std::int64_t widest = validLength(std::min(frames, chunkFrames()));
    const std::int64_t window = widest * (config_.nWindowInfer / chunkFrames());
    std::vector<std::int64_t> boundaries{0};
    if (window <= 0)
        return boundaries;
    for (std::int64_t end = window; end <= length; end += window)
        boundaries.push_back(end);
    if (boundaries.back() != length)
        boundaries.push_back(length);
    return boundaries;
}

t::array Qwen3AudioEncoder::createBlockAttentionMask(std::int64_t seqLen,
                                                     const std::vector<std::int64_t>& cuSeqlens) {
    std::vector<std::int32_t> windowOf(static_cast<std::size_t>(std::max<std::int64_t>(seqLen, 0)),
                                       -1);
    for (std::size_t i = 0; i + 1 < cuSeqlens.size(); ++i) {
        const std::int64_t begin = cuSeqlens[i];
        const std::int64_t end = cuSeqlens[i + 1];
        if (begin < 0 || end < begin || end > seqLen) {
            throw AudioEncoderError::invalidInput(
                "attention window boundaries must rise within the sequence");
        }
        for (std::int64_t p = begin; p < end; ++p)
            windowOf[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(i);
    }
    std::vector<float> mask(static_cast<std::size_t>(seqLen * seqLen));
    for (std::int64_t a = 0; a < seqLen; ++a) {
        for (std::int64_t b = 0; b < seqLen; ++b) {
            mask[static_cast<std::size_t>(a * seqLen + b)] =
                windowOf[static_cast<std::size_t>(a)] == windowOf[static_cast<std::size_t>(b)]
                    ? 0.0f
                    : -1e9f;
        }
    }
    return t::array(mask, {1, 1, seqLen, seqLen});
}

const t::array& Qwen3AudioEncoder::positionEmbeddings(std::int64_t width) {
    auto found = cachedPosEmbeddings_.find(width);
    if (found == cachedPosEmbeddings_.end()) {
        found = cachedPosEmbeddings_
                    .emplace(width, createSinusoidalPositionEmbeddings(width, config_.dModel))
                    .first;
    }
    return found->second;
}

// [128, T] → [N, W′, dModel]: every chunk of 100 frames convolved, projected and positioned
// on its own (the last one zero-filled to the common width). Chunks go through the
// convolutions one attention window's worth at a time: their feature maps are hundreds of
// times larger than the embeddings they give, and a long recording's would not fit in memory
// at once.
t::array Qwen3AudioEncoder::convolveChunks(const t::array& spectrogram, std::int64_t frames) {
    const std::int64_t chunk = chunkFrames();
    const std::int64_t count = ceilDiv(frames, chunk);
    const std::int64_t bins = spectrogram.shape(0);
    t::array chunks;
    if (count == 1) {
        chunks = t::reshape(spectrogram, {1, bins, frames});
    } else {
        const t::array filled = t::pad(spectrogram, {1}, {{0, count * chunk - frames}});
        chunks = t::transpose(t::reshape(filled, {bins, count, chunk}), {1, 0, 2});
    }
    const std::int64_t group = std::max<std::int64_t>(1, config_.nWindowInfer / chunk);
    std::vector<t::array> parts;
    for (std::int64_t first = 0; first < count; first += group) {
        const std::int64_t last = std::min(count, first + group);
        // [n, mel, W, 1]: height is mel, width is time
        t::array x = t::expand_dims(t::slice(chunks, 0, first, last), -1);
        x = t::nn::gelu((*conv2d1_)(x));
        x = t::nn::gelu((*conv2d2_)(x));
        x = t::nn::gelu((*conv2d3_)(x)); // [n, mel / 8, W′, channels]
        const std::int64_t width = x.shape(2);
        // Feature index = 16 · channel + frequency row.
        x = t::reshape(t::transpose(x, {0, 2, 3, 1}),
                       {last - first, width, x.shape(3) * x.shape(1)});
        parts.push_back(t::add((*convOut_)(x), positionEmbeddings(width)));
    }
    return parts.size() == 1 ? parts.front() : t::concatenate(parts, 0);
}

t::array Qwen3AudioEncoder::operator()(const t::array& mel) {
    if (mel.ndim() != 3 || mel.shape(0) < 1) {
        throw AudioEncoderError::invalidInput("expected a mel tensor [batch, bins, frames], got " +
                                              t::shape_string(mel.shape()));
    }
    const std::int64_t frames = mel.shape(2);
    if (frames == 0)
        throw AudioEncoderError::noFrames();
    if (validLength(mel.shape(1)) * config_.downsampleHiddenSize != config_.convOutInputDim) {
        throw AudioEncoderError::invalidInput(std::to_string(mel.shape(1)) +
                                              " mel bins do not fit conv_out");
    }
    const t::array spectrogram = t::astype(t::squeeze(t::slice(mel, 0, 0, 1), 0), t::float32);
    const t::array convolved = convolveChunks(spectrogram, frames);

    // Keep each chunk's valid rows: all of every full chunk, ⌈len / 8⌉ of the last.
    const std::int64_t chunk = chunkFrames();
    const std::int64_t count = convolved.shape(0);
    const std::int64_t width = convolved.shape(1);
    const std::int64_t dModel = config_.dModel;
    const std::int64_t lastFrames = frames - (count - 1) * chunk;
    std::vector<t::array> kept;
    if (count > 1)
        kept.push_back(
            t::reshape(t::slice(convolved, 0, 0, count - 1), {(count - 1) * width, dModel}));
    const std::int64_t lastValid = validLength(lastFrames);
    kept.push_back(t::reshape(t::slice(convolved, {count - 1, 0, 0}, {count, lastValid, dModel}),
                              {lastValid, dModel}));
    const t::array sequence = kept.size() == 1 ? kept.front() : t::concatenate(kept, 0);

    // Attention window by window: the same as the block mask over the whole sequence, in time
    // and memory that grow with the audio rather than with its square.
    const std::vector<std::int64_t> windows = attentionWindows(frames);
    t::array hidden = t::expand_dims(sequence, 0);
    for (const auto& layer : layers_)
        hidden = layer->forward(hidden, windows);
    hidden = (*lnPost_)(t::squeeze(hidden, 0));
    hidden = t::nn::gelu((*proj1_)(hidden));
    return (*proj2_)(hidden);
}

} // namespace vell
