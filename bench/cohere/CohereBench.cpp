// The Cohere Transcribe model at its production shape (48 conformer layers of width 1280, 8
// decoder layers of width 1024, 16384 tokens) with random weights: every linear layer and the
// token table affine-quantised to 5 bits as the shipped checkpoint stores them, convolutions and
// normalisations in float32. Uniform weights with a spread of √(3 / inputs) keep activations
// finite through all layers.
//
// Random weights never produce the end token, so whole recognitions run a fixed number of
// tokens (`maximumTokens`, about what 14 s of speech needs) and end at the token limit.
//
// Counters: `real_time_factor` (audio seconds per second of work, best run), `threads`, the
// decode step's `ratio_to_bound` against the streaming-read bandwidth.

#include "bench/common/MemoryBandwidth.hpp"
#include "bench/common/Threads.hpp"
#include "bench/qwen/SyntheticSpeech.hpp"

#include "VellCohereRuntime/ConformerFrontend/ConformerEncoder.hpp"
#include "VellCohereRuntime/Decoder/TransformerDecoder.hpp"
#include "VellCohereRuntime/Errors/CohereTranscribeError.hpp"
#include "VellCohereRuntime/Model/CohereTranscribeModel.hpp"
#include "VellTensor/Core/ThreadPool.hpp"
#include "VellTensor/Ops/Ops.hpp"
#include "VellTensor/Ops/Random.hpp"
#include "VellTensor/Quant/Quantize.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

namespace t = vell::tensor;
using vell::bench::Fastest;

constexpr double kSeconds = 14;
constexpr std::int64_t kAnswerTokens = 40;

vell::CohereTranscribeTokenizer syntheticTokenizer(std::int64_t vocabulary) {
    std::vector<vell::SentencePieceModel::Piece> pieces;
    std::map<std::string, std::int64_t> special;
    std::vector<std::string> names = {
        "<|endoftext|>", "<|startofcontext|>", "<|startoftranscript|>", "<|emo:undefined|>",
        "<|pnc|>",       "<|noitn|>",          "<|notimestamp|>",       "<|nodiarize|>"};
    for (const auto language : vell::cohere_language::allCases) {
        names.push_back("<|" + std::string(vell::cohere_language::rawValue(language)) + "|>");
    }
    for (std::int64_t id = 0; id < vocabulary; ++id) {
        const bool isSpecial = id < static_cast<std::int64_t>(names.size());
        pieces.push_back(
            {isSpecial ? names[static_cast<std::size_t>(id)] : "\xE2\x96\x81w" + std::to_string(id),
             isSpecial ? 3 : 1, 0.0f});
        if (isSpecial) {
            special[names[static_cast<std::size_t>(id)]] = id;
        }
    }
    return {std::move(pieces), std::move(special)};
}

struct Fixture {
    std::unique_ptr<vell::CohereTranscribeModel> model;
    std::vector<float> speech;
    std::string speechSource;
    double decodeWeightBytes = 0;
    double bandwidth = 0;
};

Fixture& fixture() {
    static Fixture f = [] {
        Fixture made;
        auto config = vell::CohereTranscribeConfig::production();
        made.model = std::make_unique<vell::CohereTranscribeModel>(
            config, syntheticTokenizer(config.vocabSize));
        t::random::Key key = t::random::key(11);
        t::nn::WeightMap weights;
        const auto parameters = made.model->parameters();
        for (const auto& [path, placeholder] : parameters) {
            const bool norm = path.find("norm") != std::string::npos;
            if (path.ends_with(".bias") || path.ends_with("running_mean") ||
                path.find("pos_bias") != std::string::npos) {
                weights.emplace(path, t::zeros(placeholder.shape()));
                continue;
            }
            if (norm || path.ends_with("running_var")) {
                weights.emplace(path, t::ones(placeholder.shape()));
                continue;
            }
            const auto& shape = placeholder.shape();
            const std::int64_t inputs = t::shape_size(shape) / shape[0];
            const float spread = std::sqrt(3.0f / static_cast<float>(inputs));
            t::array w = t::random::uniform(-spread, spread, shape, t::float32, &key);
            const bool quantisable =
                shape.size() == 2 && shape[1] % 64 == 0 && path.find(".conv") == std::string::npos;
            if (!quantisable) {
                weights.emplace(path, w);
                continue;
            }
            auto [packed, scales, biases] = t::quantize(w, 64, 5);
            const std::string layer = path.substr(0, path.size() - 7);
            if (path.starts_with("decoder.core.") || path.starts_with("lm_head") ||
                path.starts_with("decoder.embedding.")) {
                made.decodeWeightBytes +=
                    double(packed.nbytes() + scales.nbytes() + biases.nbytes());
            }
            weights.emplace(path, packed);
            weights.emplace(layer + ".scales", scales);
            weights.emplace(layer + ".biases", biases);
        }
        made.model->quantize_from_weights(weights, 64, 5);
        made.model->load_weights(weights, true);
        auto speech =
            vell::bench::syntheticSpeech(kSeconds, std::filesystem::temp_directory_path());
        made.speech = std::move(speech.samples);
        made.speechSource = speech.source;
        made.bandwidth = vell::bench::bestReadBandwidth();
        return made;
    }();
    return f;
}

double secondsSince(std::chrono::steady_clock::time_point begin) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_LogMelFeatures(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.model->frontend().extract(f.speech));
    }
}
BENCHMARK(BM_LogMelFeatures)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_Encoder(benchmark::State& state) {
    Fixture& f = fixture();
    const vell::bench::Threads threads(state, state.range(0));
    const t::array features = f.model->frontend().extract(f.speech);
    auto& encoder = static_cast<vell::ConformerEncoder&>(*f.model->module("encoder"));
    Fastest fastest;
    for (auto _ : state) {
        fastest.start();
        benchmark::DoNotOptimize(encoder.forward(features, {}).first);
        fastest.stop();
    }
    state.counters["best_seconds"] = fastest.seconds();
}
BENCHMARK(BM_Encoder)
    ->Arg(1 << 20)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// One greedy step: embed the token, run the 8 layers against the cache, apply the head, take the
// argmax. The weights streamed per step are the decoder's packed matrices and the head.
void BM_DecodeStep(benchmark::State& state) {
    Fixture& f = fixture();
    const auto& decoder =
        static_cast<const vell::TransformerDecoderWrapper&>(*f.model->module("decoder"));
    const t::array features = f.model->frontend().extract(f.speech);
    auto& encoder = static_cast<vell::ConformerEncoder&>(*f.model->module("encoder"));
    const t::array states = (*f.model->module("bridge_proj"))(encoder.forward(features, {}).first);
    const auto prompt = f.model->tokenizer().prompt(vell::CohereLanguage::english);
    std::vector<std::int32_t> ids(prompt.begin(), prompt.end());
    std::vector<std::int32_t> positions(ids.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        positions[i] = static_cast<std::int32_t>(i);
    }
    const auto n = static_cast<std::int64_t>(ids.size());
    const t::array x = decoder.embedding().forward(t::array::from_vector(ids, {1, n}),
                                                   t::array::from_vector(positions, {1, n}));
    const auto promptCache =
        decoder.core()
            .forward(x, states, vell::additiveCausalMask(n), std::nullopt, std::nullopt)
            .second;
    Fastest fastest;
    vell::CohereTranscribeDecoderKVCache cache = promptCache;
    std::int32_t position = static_cast<std::int32_t>(n);
    for (auto _ : state) {
        if (position == n + kAnswerTokens) {
            cache = promptCache;
            position = static_cast<std::int32_t>(n);
        }
        const auto begin = std::chrono::steady_clock::now();
        const t::array step = decoder.embedding().forward(
            t::array::from_vector(std::vector<std::int32_t>{42}, {1, 1}),
            t::array::from_vector(std::vector<std::int32_t>{position}, {1, 1}));
        auto [hidden, next] =
            decoder.core().forward(step, states, std::nullopt, std::nullopt, std::move(cache));
        const t::array logits = (*f.model->module("lm_head"))(t::reshape(hidden, {-1}));
        benchmark::DoNotOptimize(t::argmax(logits).item<std::uint32_t>());
        fastest.add(secondsSince(begin));
        cache = std::move(next);
        ++position;
    }
    const double bound = f.decodeWeightBytes / f.bandwidth;
    state.counters["best_seconds"] = fastest.seconds();
    state.counters["weight_bytes_per_token"] = f.decodeWeightBytes;
    state.counters["bandwidth_bytes_per_second"] = f.bandwidth;
    state.counters["bound_seconds"] = bound;
    state.counters["ratio_to_bound"] = fastest.seconds() / bound;
}
BENCHMARK(BM_DecodeStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A whole recognition of the 14 s through the model's entry point, on all cores and on two.
void BM_Transcribe(benchmark::State& state) {
    Fixture& f = fixture();
    const vell::bench::Threads threads(state, state.range(0));
    Fastest fastest;
    for (auto _ : state) {
        fastest.start();
        try {
            f.model->transcribe(f.speech, vell::CohereLanguage::english, kAnswerTokens, {});
        } catch (const vell::CohereTranscribeError&) {
            // the token limit: random weights never end on their own
        }
        fastest.stop();
    }
    state.counters["real_time_factor"] = kSeconds / fastest.seconds();
    state.SetLabel(f.speechSource);
}
BENCHMARK(BM_Transcribe)
    ->Arg(1 << 20)
    ->Arg(2)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
