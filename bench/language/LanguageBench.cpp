// The clean-up model at full size with random weights. Decode-step figures: the weight bytes
// one token streams (every quantised projection and the tied head, packed words plus scales and
// biases), the memory bandwidth measured in the same run, and ratio_to_bound = best step ÷
// (bytes ÷ bandwidth).

#include "bench/common/MemoryBandwidth.hpp"
#include "bench/qwen/FullSizeCheckpoint.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Dictation/DictationCleanupError.hpp"
#include "VellMLXLanguage/Cleanup/S1CleanupEngine.hpp"
#include "VellMLXLanguage/Model/LanguageModel.hpp"
#include "VellQwenRuntime/Tokenizer/ByteLevelAlphabet.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>

namespace {

using vell::LanguageModel;
using vell::LanguageModelCache;

struct Fixture {
    vell::bench::FullSizeCheckpoint checkpoint;
    std::unique_ptr<LanguageModel> model;
    double weightBytes = 0;
    double bandwidth = 0;
};

// The catalog's clean-up model: "vell.z1-eroz-mlx-4bit", the 0.6B decoder at 4 bits.
vell::TextDecoderConfig cleanupConfig() {
    return vell::TextDecoderConfig::small();
}

void writeTokenizer(const std::filesystem::path& folder) {
    nlohmann::json vocab = nlohmann::json::object();
    const auto& alphabet = vell::ByteLevelAlphabet::shared();
    for (int byte = 0; byte < 256; ++byte)
        vocab[alphabet.byteToUnicode[static_cast<std::size_t>(byte)]] = byte;
    const nlohmann::json tokenizer = {
        {"pre_tokenizer", {{"type", "ByteLevel"}, {"add_prefix_space", false}}},
        {"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", nlohmann::json::array()}}},
        {"added_tokens",
         {{{"id", 151644}, {"content", "<|im_start|>"}, {"special", true}},
          {{"id", 151645}, {"content", "<|im_end|>"}, {"special", true}}}},
        {"decoder", {{"type", "ByteLevel"}}}};
    const nlohmann::json config = {
        {"eos_token", "<|im_end|>"},
        {"chat_template",
         "{% for m in messages %}<|im_start|>{{ m.role }}\n{{ m.content }}<|im_end|>\n{% endfor %}"
         "{% if add_generation_prompt %}<|im_start|>assistant\n{% endif %}"}};
    std::ofstream(folder / "tokenizer.json") << tokenizer.dump();
    std::ofstream(folder / "tokenizer_config.json") << config.dump();
}

Fixture& fixture() {
    static Fixture f = [] {
        Fixture f;
        const auto c = cleanupConfig();
        f.checkpoint = vell::bench::fullSizeLanguageModel("z1-eroz-4bit", c);
        writeTokenizer(f.checkpoint.folder);
        f.model = vell::loadLanguageModel(f.checkpoint.folder);
        const double packed = double(c.bits) / 8.0;
        const double perGroup = 2.0 * 2.0 / double(c.groupSize); // bfloat16 scale and bias
        const double q = double(c.numHeads * c.headDim), kv = double(c.numKVHeads * c.headDim);
        const double layerValues = double(c.hiddenSize) * (q + 2 * kv) + q * double(c.hiddenSize) +
                                   3.0 * double(c.hiddenSize) * double(c.intermediateSize);
        const double headValues = double(c.vocabSize) * double(c.hiddenSize);
        f.weightBytes = (layerValues * double(c.numLayers) + headValues) * (packed + perGroup);
        f.bandwidth = vell::bench::bestReadBandwidth();
        return f;
    }();
    return f;
}

std::vector<std::int32_t> promptOf(std::size_t n) {
    std::vector<std::int32_t> ids(n);
    for (std::size_t i = 0; i < n; ++i)
        ids[i] = static_cast<std::int32_t>(32 + (i * 37) % 90);
    return ids;
}

void BM_PromptTokens(benchmark::State& state) {
    Fixture& f = fixture();
    const auto prompt = promptOf(static_cast<std::size_t>(state.range(0)));
    vell::bench::Fastest fastest;
    for (auto _ : state) {
        LanguageModelCache cache = f.model->makeCache();
        fastest.start();
        benchmark::DoNotOptimize(f.model->forward(prompt, cache));
        fastest.stop();
    }
    state.counters["prompt_tokens_per_second"] = fastest.rate(double(prompt.size()));
}
BENCHMARK(BM_PromptTokens)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeStep(benchmark::State& state) {
    Fixture& f = fixture();
    LanguageModelCache prompt = f.model->makeCache();
    f.model->forward(promptOf(200), prompt);
    LanguageModelCache cache = prompt;
    vell::bench::Fastest fastest;
    int steps = 0;
    for (auto _ : state) {
        if (steps++ % 64 == 0) {
            state.PauseTiming();
            cache = prompt;
            state.ResumeTiming();
        }
        fastest.start();
        benchmark::DoNotOptimize(f.model->forward({65}, cache));
        fastest.stop();
    }
    const double bound = f.weightBytes / f.bandwidth;
    state.counters["decode_tokens_per_second"] = 1.0 / fastest.seconds();
    state.counters["best_step_seconds"] = fastest.seconds();
    state.counters["weight_bytes_per_token"] = f.weightBytes;
    state.counters["bandwidth_bytes_per_second"] = f.bandwidth;
    state.counters["bound_seconds"] = bound;
    state.counters["ratio_to_bound"] = fastest.seconds() / bound;
}
BENCHMARK(BM_DecodeStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A 60-word dictation through the engine: residency, runtime lease, template, chunk counting,
// greedy generation to the output budget (random weights never end a reply on their own, so
// the run ends at the budget and the output is rejected; the work is that of a real clean-up
// of this length).
void BM_CleanSixtyWords(benchmark::State& state) {
    Fixture& f = fixture();
    std::string transcript;
    for (int i = 0; i < 60; ++i)
        transcript += (i ? " " : "") + std::string(i % 7 == 6 ? "today." : "word");
    auto engine = vell::S1CleanupEngine::make(f.checkpoint.folder);
    vell::blockingWait(engine->prepare({}));
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(vell::blockingWait(engine->clean(
                vell::DictationCleanupRequest::of(transcript, vell::DictationStyle::formal), {})));
        } catch (const vell::DictationCleanupError&) {
        }
    }
    vell::blockingWait(engine->releaseResources());
}
BENCHMARK(BM_CleanSixtyWords)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
