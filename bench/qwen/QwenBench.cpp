// The Qwen3-ASR 0.6B recogniser at full size on the tensor runtime: a random 8-bit checkpoint
// written once to the temporary folder and loaded through the real loader, 14 s of synthetic
// speech, and the time of every stage — log-mel features, audio encoder, prompt pass, one decode
// step, the output head's share of it — and of whole transcriptions with a fixed token count.
//
// Counters: `rtf` is the stage's (best) time over the 14 s of audio; the decode step reports its
// weight bytes per token, the memory bandwidth measured in the same run at the same thread
// count, and their ratio decode time ÷ (bytes ÷ bandwidth), the distance from the memory-bound
// limit; every malloc of the process per step is counted too. The decode step runs as the
// engine runs it (a decode session) and through the decoder's array call. The decode step and the
// transcriptions of growing length run on the pool's own thread count (the CPUs the
// process may use, or VELL_TENSOR_THREADS) and on 2.

#include "bench/common/MallocCounter.hpp"
#include "bench/common/MemoryBandwidth.hpp"
#include "bench/common/Threads.hpp"
#include "bench/qwen/FullSizeCheckpoint.hpp"
#include "bench/qwen/SyntheticSpeech.hpp"

#include "VellQwenRuntime/Decoding/Qwen3ASRTokens.hpp"
#include "VellQwenRuntime/QuantizedTextDecoder/GreedyDecodeSession.hpp"
#include "VellQwenRuntime/Transcription/DecodingSteps.hpp"
#include "VellQwenRuntime/Transcription/Qwen3ASRModel.hpp"
#include "VellTensor/Core/Allocator.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

namespace t = vell::tensor;
using vell::KVCache;
using vell::Qwen3ASRModel;
using vell::bench::Fastest;

constexpr double kAudioSeconds = 14.0;
constexpr const char* kModelID = "Qwen3-ASR-0.6B-8bit";
constexpr const char* kLanguage = "en";

double secondsSince(std::chrono::steady_clock::time_point begin) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The engine's options for one recognition pass: plain greedy decoding, no long-input rule.
vell::Qwen3DecodingOptions engineOptions(std::int64_t maxTokens) {
    vell::Qwen3DecodingOptions options;
    options.maxTokens = maxTokens;
    options.language = kLanguage;
    options.longInputThresholdSeconds = std::numeric_limits<double>::infinity();
    options.longInputNoRepeatNgramSize = 0;
    return options;
}

// Everything the stages start from, computed once through the model's own entry points.
struct Fixture {
    vell::bench::FullSizeCheckpoint checkpoint;
    vell::bench::SyntheticSpeech speech;
    std::unique_ptr<Qwen3ASRModel> model;
    double loadSeconds = 0;
    t::array features;            // [128, T]
    t::array audioEmbeds;         // [1, N, D]
    t::array promptInput;         // [1, L, D]: the prompt embedded with the audio frames spliced in
    KVCache promptCache;          // after the prompt pass
    t::array firstToken;          // the greedy choice after the prompt pass
    double decodeWeightBytes = 0; // every decoder parameter, the token table (the head) included
};

t::array splicePrompt(const Qwen3ASRModel& model, const t::array& audioEmbeds) {
    const auto [prefix, suffix] =
        Qwen3ASRModel::buildPromptTokenIds(kLanguage, std::nullopt, model.tokenizer.get());
    const std::int64_t frames = audioEmbeds.shape(1);
    std::vector<std::int32_t> ids = prefix;
    ids.insert(ids.end(), static_cast<std::size_t>(frames),
               static_cast<std::int32_t>(vell::Qwen3ASRTokens::audioTokenId));
    ids.insert(ids.end(), suffix.begin(), suffix.end());
    const auto length = static_cast<std::int64_t>(ids.size());
    const t::array text =
        (*model.textDecoder->embedTokens)(t::array::from_vector(ids, {1, length}));
    const auto before = static_cast<std::int64_t>(prefix.size());
    return t::concatenate({t::slice(text, 1, 0, before), t::astype(audioEmbeds, text.dtype()),
                           t::slice(text, 1, before + frames, length)},
                          1);
}

Fixture buildFixture() {
    Fixture f;
    f.checkpoint = vell::bench::fullSizeCheckpoint(kModelID);
    if (f.checkpoint.written) {
        std::fprintf(stderr, "wrote %s in %.1f s\n", f.checkpoint.folder.c_str(),
                     f.checkpoint.writeSeconds);
    }
    f.speech = vell::bench::syntheticSpeech(kAudioSeconds, f.checkpoint.folder);
    std::fprintf(stderr, "speech: %s, %zu samples\n", f.speech.source.c_str(),
                 f.speech.samples.size());
    const auto begin = std::chrono::steady_clock::now();
    f.model = Qwen3ASRModel::load(kModelID, f.checkpoint.folder);
    f.loadSeconds = secondsSince(begin);
    Qwen3ASRModel& model = *f.model;
    f.features = model.featureExtractor->extractFeatures(f.speech.samples);
    f.audioEmbeds = t::expand_dims((*model.audioEncoder)(t::expand_dims(f.features, 0)), 0);
    f.promptInput = splicePrompt(model, f.audioEmbeds);
    auto [hidden, cache] = (*model.textDecoder)(std::nullopt, f.promptInput);
    f.promptCache = std::move(cache);
    f.firstToken = vell::DecodingSteps::greedyTokens(
        vell::DecodingSteps::lastPositionLogits(*model.textDecoder, hidden));
    for (const auto& [path, value] : model.textDecoder->parameters())
        f.decodeWeightBytes += double(value.nbytes());
    return f;
}

Fixture& fixture() {
    static Fixture f = buildFixture();
    return f;
}

using vell::bench::bandwidthAtCurrentThreads;
using vell::bench::Threads;

void reportRealTime(benchmark::State& state, const Fastest& fastest) {
    state.counters["best_seconds"] = fastest.seconds();
    state.counters["rtf"] = fastest.seconds() / kAudioSeconds;
}

void BM_LogMelFeatures(benchmark::State& state) {
    Fixture& f = fixture();
    Fastest fastest;
    for (auto _ : state) {
        fastest.start();
        const t::array features = f.model->featureExtractor->extractFeatures(f.speech.samples);
        benchmark::DoNotOptimize(features.data<float>());
        fastest.stop();
    }
    state.counters["frames"] = double(f.features.shape(1));
    reportRealTime(state, fastest);
}
BENCHMARK(BM_LogMelFeatures)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_AudioEncoder(benchmark::State& state) {
    Fixture& f = fixture();
    const t::array mel = t::expand_dims(f.features, 0);
    Fastest fastest;
    for (auto _ : state) {
        fastest.start();
        const t::array encoded = (*f.model->audioEncoder)(mel);
        benchmark::DoNotOptimize(encoded.data<std::byte>());
        fastest.stop();
    }
    state.counters["audio_frames"] = double(f.audioEmbeds.shape(1));
    reportRealTime(state, fastest);
}
BENCHMARK(BM_AudioEncoder)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The prompt pass over the spliced prompt, and the output head over its last position.
void BM_Prefill(benchmark::State& state) {
    Fixture& f = fixture();
    const vell::QuantizedTextModel& decoder = *f.model->textDecoder;
    Fastest fastest;
    for (auto _ : state) {
        fastest.start();
        auto [hidden, cache] = decoder(std::nullopt, f.promptInput);
        const t::array logits = vell::DecodingSteps::lastPositionLogits(decoder, hidden);
        benchmark::DoNotOptimize(logits.data<std::byte>());
        fastest.stop();
    }
    state.counters["prompt_tokens"] = double(f.promptInput.shape(1));
    reportRealTime(state, fastest);
}
BENCHMARK(BM_Prefill)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The counters both forms of the decode step report.
void reportDecodeStep(benchmark::State& state, const Fixture& f, double bandwidth,
                      const Fastest& fastest, double stepTotal, std::int64_t steps,
                      double positions, const vell::bench::MallocCount& mallocs) {
    const double bound = f.decodeWeightBytes / bandwidth;
    const double count = double(std::max<std::int64_t>(steps, 1));
    double kvBytes = 0;
    for (const auto& [keys, values] : f.promptCache)
        kvBytes += double(keys.nbytes() + values.nbytes());
    state.counters["best_seconds"] = fastest.seconds();
    state.counters["mean_step_seconds"] = stepTotal / count;
    state.counters["weight_bytes_per_token"] = f.decodeWeightBytes;
    state.counters["prompt_kv_cache_bytes"] = kvBytes;
    state.counters["mean_cached_positions"] = positions / count;
    state.counters["bandwidth_bytes_per_second"] = bandwidth;
    state.counters["bound_seconds"] = bound;
    state.counters["ratio_to_bound"] = fastest.seconds() / bound;
    // Every malloc of the process during a step (runtime, standard library, OpenBLAS), counted
    // by the allocator hook: what the step really costs the allocator.
    state.counters["malloc_calls_per_step"] = double(mallocs.calls) / count;
    state.counters["malloc_bytes_per_step"] = double(mallocs.bytes) / count;
}

constexpr int kAnswerTokens = 40;

// One greedy step of an answer as the engine runs it: embed the token, run the 28 layers
// against the cache, apply the head and take the argmax, all as one team of threads on memory
// the decode session set aside when it started. Steps follow each other as in a 40-token
// answer, then a new session starts from the prompt's cache (not timed).
void BM_DecodeStep(benchmark::State& state) {
    Fixture& f = fixture();
    const Threads threads(state, state.range(0));
    bandwidthAtCurrentThreads(); // measured before the loop as well as after it
    const vell::QuantizedTextModel& decoder = *f.model->textDecoder;
    const std::int32_t first = f.firstToken.item<std::int32_t>();
    Fastest fastest;
    double stepTotal = 0, positions = 0;
    std::int64_t steps = 0;
    vell::bench::MallocCount mallocs;
    std::unique_ptr<vell::GreedyDecodeSession> session;
    std::int32_t token = first;
    int sinceStart = kAnswerTokens;
    for (auto _ : state) {
        if (sinceStart == kAnswerTokens) {
            state.PauseTiming();
            session = vell::GreedyDecodeSession::start(decoder, f.promptCache, kAnswerTokens);
            if (!session) {
                state.SkipWithError("the decoder does not run as a decode session");
                break;
            }
            token = first;
            sinceStart = 0;
            state.ResumeTiming();
        }
        positions += double(session->positions());
        const vell::bench::MallocCount mallocsBefore = vell::bench::mallocCount();
        const auto begin = std::chrono::steady_clock::now();
        token = session->step(token);
        benchmark::DoNotOptimize(token);
        const double stepSeconds = secondsSince(begin);
        const vell::bench::MallocCount stepMallocs = vell::bench::mallocCount() - mallocsBefore;
        mallocs.calls += stepMallocs.calls;
        mallocs.bytes += stepMallocs.bytes;
        ++sinceStart;
        fastest.add(stepSeconds);
        stepTotal += stepSeconds;
        ++steps;
    }
    reportDecodeStep(state, f, bandwidthAtCurrentThreads(), fastest, stepTotal, steps, positions,
                     mallocs);
}
BENCHMARK(BM_DecodeStep)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// The same step through the decoder's array call (what batched and sampling decoding use):
// every product handed to the pool on its own, new arrays for the cache and the outputs. The
// head is timed on its own inside the same iterations.
void BM_DecodeStepThroughArrays(benchmark::State& state) {
    Fixture& f = fixture();
    const Threads threads(state, state.range(0));
    bandwidthAtCurrentThreads(); // measured before the loop as well as after it
    const vell::QuantizedTextModel& decoder = *f.model->textDecoder;
    const t::array ids = t::reshape(f.firstToken, {1, 1});
    Fastest fastest, head;
    double stepTotal = 0, headTotal = 0, positions = 0;
    std::int64_t steps = 0;
    std::size_t allocations = 0;
    vell::bench::MallocCount mallocs;
    KVCache cache;
    int sinceStart = kAnswerTokens;
    for (auto _ : state) {
        if (sinceStart == kAnswerTokens) {
            state.PauseTiming();
            cache = decoder(ids, std::nullopt, std::nullopt, f.promptCache).second;
            sinceStart = 0;
            state.ResumeTiming();
        }
        positions += double(cache.front().first.shape(2));
        const std::size_t allocationsBefore = t::get_system_allocation_count();
        const vell::bench::MallocCount mallocsBefore = vell::bench::mallocCount();
        const auto begin = std::chrono::steady_clock::now();
        auto [hidden, next] = decoder(ids, std::nullopt, std::nullopt, cache);
        const auto headBegin = std::chrono::steady_clock::now();
        const t::array logits = vell::DecodingSteps::lastPositionLogits(decoder, hidden);
        const std::int32_t token = vell::DecodingSteps::greedyTokens(logits).item<std::int32_t>();
        benchmark::DoNotOptimize(token);
        const double headSeconds = secondsSince(headBegin);
        const double stepSeconds = secondsSince(begin);
        allocations += t::get_system_allocation_count() - allocationsBefore;
        const vell::bench::MallocCount stepMallocs = vell::bench::mallocCount() - mallocsBefore;
        mallocs.calls += stepMallocs.calls;
        mallocs.bytes += stepMallocs.bytes;
        cache = std::move(next);
        ++sinceStart;
        fastest.add(stepSeconds);
        head.add(headSeconds);
        stepTotal += stepSeconds;
        headTotal += headSeconds;
        ++steps;
    }
    reportDecodeStep(state, f, bandwidthAtCurrentThreads(), fastest, stepTotal, steps, positions,
                     mallocs);
    state.counters["best_head_seconds"] = head.seconds();
    state.counters["head_share"] = headTotal / stepTotal;
    // Buffers taken from the system per step: the cache's room is refilled now and then.
    state.counters["system_allocations_per_step"] =
        double(allocations) / double(std::max<std::int64_t>(steps, 1));
}
BENCHMARK(BM_DecodeStepThroughArrays)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// A whole recognition of the 14 s through the engine's entry point. Random weights do not stop
// on their own, so the count is fixed by `maxTokens`: about 40 tokens is what 14 s of speech
// needs, 448 the most one call may generate.
void BM_Transcribe(benchmark::State& state) {
    Fixture& f = fixture();
    const vell::Qwen3DecodingOptions options = engineOptions(state.range(0));
    Fastest fastest;
    std::int64_t polls = 0;
    bool stopped = false;
    for (auto _ : state) {
        polls = 0;
        fastest.start();
        const std::string text = f.model->transcribe(
            f.speech.samples, Qwen3ASRModel::requiredSampleRate, options,
            [&] { return ++polls, false; }, [&](bool complete) { stopped = complete; });
        benchmark::DoNotOptimize(text.data());
        fastest.stop();
    }
    reportRealTime(state, fastest);
    // The cancellation check runs five times around features, encoder and prompt, then once per
    // generated token.
    state.counters["generated_tokens"] = double(polls - 5);
    state.counters["ended_on_stop_token"] = stopped ? 1 : 0;
    state.counters["load_seconds"] = f.loadSeconds;
}
BENCHMARK(BM_Transcribe)->Arg(40)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Transcribe)->Arg(448)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whole recognitions of 3.5, 7, 14 and 28 s of speech on the pool's threads and on 2, with the
// token count speech of that length needs (about 3 tokens a second): the real-time factor as
// the input grows.
void BM_TranscribeLength(benchmark::State& state) {
    Fixture& f = fixture();
    const double seconds = double(state.range(0)) / 10.0;
    const Threads threads(state, state.range(1));
    const vell::bench::SyntheticSpeech speech =
        vell::bench::syntheticSpeech(seconds, f.checkpoint.folder);
    const vell::Qwen3DecodingOptions options =
        engineOptions(std::max<std::int64_t>(4, std::llround(seconds * 40.0 / kAudioSeconds)));
    Fastest fastest;
    for (auto _ : state) {
        fastest.start();
        const std::string text = f.model->transcribe(
            speech.samples, Qwen3ASRModel::requiredSampleRate, options, [] { return false; },
            [](bool) {});
        benchmark::DoNotOptimize(text.data());
        fastest.stop();
    }
    state.counters["best_seconds"] = fastest.seconds();
    state.counters["audio_seconds"] = seconds;
    state.counters["rtf"] = fastest.seconds() / seconds;
}
BENCHMARK(BM_TranscribeLength)
    ->ArgNames({"audio_tenths", "threads"})
    ->ArgsProduct({{35, 70, 140, 280}, {0, 2}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
