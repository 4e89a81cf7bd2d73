// The audio tower on long recordings: 1, 5 and 20 minutes of audio through a narrow tower with
// random weights and the recognisers' own chunking (1 s chunks, attention windows of 8 chunks),
// so that the figure is about how time and memory grow with the audio, not about the width.
// Attention runs window by window and the convolutions one window's chunks at a time, so the
// time per minute of audio stays flat and the peak memory grows with the embeddings only.
//
// For comparison, one layer under the block mask over the whole sequence (what the tower did
// before): its mask alone is L² floats and its time grows with L², so it is timed at 1 and 5
// minutes only, next to the windowed layer at the same lengths.
//
// Counters: `seconds_per_audio_minute` (best run), `embeddings` (sequence length L) and
// `peak_rss_bytes` (the process's peak so far: cases run from short to long).

#include "bench/common/MemoryBandwidth.hpp"

#include "VellQwenRuntime/AudioEncoder/Qwen3AudioEncoder.hpp"
#include "VellTensor/Ops/Ops.hpp"
#include "VellTensor/Ops/Random.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace t = vell::tensor;
using vell::Qwen3AudioEncoder;
using vell::Qwen3AudioEncoderConfig;
using vell::bench::Fastest;

constexpr std::int64_t kFramesPerMinute = 60 * 100; // 10 ms hop

// The recognisers' chunking and attention windows at a quarter of the 0.6B tower's width.
Qwen3AudioEncoderConfig narrowConfig() {
    Qwen3AudioEncoderConfig config = Qwen3AudioEncoderConfig::small();
    config.dModel = 256;
    config.encoderAttentionHeads = 4;
    config.encoderFFNDim = 1024;
    config.encoderLayers = 4;
    config.outputDim = 256;
    config.downsampleHiddenSize = 32;
    config.convOutInputDim = 32 * 16;
    return config;
}

// Uniform weights with a spread of √(3 / inputs), so every projection keeps the size of its
// input; normalisation scales 1 and biases 0.
Qwen3AudioEncoder& encoder() {
    static const std::unique_ptr<Qwen3AudioEncoder> tower = [] {
        auto made = std::make_unique<Qwen3AudioEncoder>(narrowConfig());
        t::random::Key key = t::random::key(7);
        t::nn::WeightMap weights;
        for (const auto& [path, placeholder] : made->parameters()) {
            const bool norm = path.find("norm") != std::string::npos || path.starts_with("ln_post");
            const bool bias = path.ends_with(".bias");
            if (norm || bias) {
                weights.emplace(path, norm && !bias ? t::ones(placeholder.shape())
                                                    : t::zeros(placeholder.shape()));
                continue;
            }
            const t::Shape& shape = placeholder.shape();
            std::int64_t inputs = 1;
            for (std::size_t d = 1; d < shape.size(); ++d)
                inputs *= shape[d];
            const float spread = std::sqrt(3.0f / static_cast<float>(inputs));
            weights.emplace(path, t::random::uniform(-spread, spread, shape, t::float32, &key));
        }
        made->update(weights);
        return made;
    }();
    return *tower;
}

double peakResidentBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0;
}

void report(benchmark::State& state, const Fastest& fastest, double minutes, double embeddings) {
    state.counters["seconds_per_audio_minute"] = fastest.seconds() / minutes;
    state.counters["embeddings"] = embeddings;
    state.counters["peak_rss_bytes"] = peakResidentBytes();
}

// The whole tower: mel frames [1, 128, T] to embeddings [L, outputDim].
void BM_AudioEncoderLongInput(benchmark::State& state) {
    Qwen3AudioEncoder& tower = encoder();
    const std::int64_t minutes = state.range(0);
    t::random::Key key = t::random::key(11);
    const t::array mel =
        t::random::normal({1, 128, minutes * kFramesPerMinute}, t::float32, 0.0f, 1.0f, &key);
    Fastest fastest;
    std::int64_t embeddings = 0;
    for (auto _ : state) {
        fastest.start();
        const t::array encoded = tower(mel);
        benchmark::DoNotOptimize(encoded.data<std::byte>());
        fastest.stop();
        embeddings = encoded.shape(0);
    }
    report(state, fastest, double(minutes), double(embeddings));
}
BENCHMARK(BM_AudioEncoderLongInput)
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Iterations(2)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// One transformer layer over the embeddings of `minutes` of audio: window by window (range 1 =
// 1) or under the block mask over the whole sequence (range 1 = 0), the mask built inside the
// timing as the tower built it.
void BM_EncoderLayerAttention(benchmark::State& state) {
    Qwen3AudioEncoder& tower = encoder();
    const std::int64_t minutes = state.range(0);
    const bool windowed = state.range(1) != 0;
    const std::int64_t frames = minutes * kFramesPerMinute;
    const std::vector<std::int64_t> windows = tower.attentionWindows(frames);
    const std::int64_t length = tower.getOutputLength(frames);
    t::random::Key key = t::random::key(13);
    const t::array hidden =
        t::random::normal({1, length, tower.config().dModel}, t::float32, 0.0f, 1.0f, &key);
    const auto& layer = *tower.layers().front();
    Fastest fastest;
    for (auto _ : state) {
        fastest.start();
        const t::array out =
            windowed ? layer.forward(hidden, windows)
                     : layer.forward(hidden,
                                     Qwen3AudioEncoder::createBlockAttentionMask(length, windows));
        benchmark::DoNotOptimize(out.data<std::byte>());
        fastest.stop();
    }
    report(state, fastest, double(minutes), double(length));
}
BENCHMARK(BM_EncoderLayerAttention)
    ->ArgNames({"minutes", "windowed"})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({5, 1})
    ->Args({5, 0})
    ->Args({20, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
