// The app model's own share of a dictation: from the release of the activation key to the text
// handed to the deliverer, over the road's zero-cost fakes (recorder, engine, pipeline and
// deliverer answer at once), driven on the manual main executor. Reports the median and the 99th
// percentile over 200 dictations (targets: under 30 ms and under 100 ms).

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"
#include "VellMac/tests/AppModel/DictationRoadFakes.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

namespace vell {
namespace {

using namespace roadtesting;

void BM_DictationReleaseToText(benchmark::State& state) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("vell-road-bench-" + UUID::random().uuidString());
    std::filesystem::create_directories(folder);
    ManualExecutor main;
    auto clock = std::make_shared<ManualClock>(1000);
    InMemorySettingsStore store;
    AppSettings settings(store);
    settings.pushToTalkShortcut = DictationShortcutBinding::function();
    settings.recordingShortcut = DictationShortcutBinding::function();
    settings.autoInsertEnabled = true;
    auto recorder = std::make_shared<FakeDictationRecorder>(folder);
    auto deliverer = std::make_shared<FakeDeliverer>();
    DictationServices services;
    services.recorder = recorder;
    services.pipeline = std::make_shared<FakePipeline>();
    services.textInserter = deliverer;
    auto model = AppModel::make(AppModel::Dependencies{
        .main = main,
        .clock = clock,
        .continuousClock = nullptr,
        .today = [clock] { return Date(clock->now()); },
        .settings = settings,
        .models = nullptr,
        .storageManager = nullptr,
        .permissionClient = {},
        .loginItem = nullptr,
        .memoryPressure = nullptr,
        .availableMicrophones = {},
        .background = &main,
        .recordEvent = {},
        .revealFolder = {},
        .features = {},
        .asrEngineFactory = [&main](const std::string& id, const auto&, const auto&, const auto&)
            -> std::shared_ptr<ASREngine> { return std::make_shared<FakeASREngine>(main, id); },
        .diarizationEngineFactory = {},
        .cleanupEngineFactory = {},
        .makeDefaultCleanupEngine = {},
        .cleanupIdleUnloadDelay = 300,
        .dictation = services,
    });

    constexpr int dictations = 200;
    std::vector<double> milliseconds;
    for (auto _ : state) {
        milliseconds.clear();
        for (int i = 0; i < dictations; ++i) {
            model->activationPressed();
            main.runUntilIdle();
            clock->advance(0.4);
            main.runUntilIdle();
            const std::size_t before = deliverer->delivered.size();
            const auto start = std::chrono::steady_clock::now();
            model->activationReleased();
            while (deliverer->delivered.size() == before && main.runOne()) {
            }
            const auto end = std::chrono::steady_clock::now();
            main.runUntilIdle();
            milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            clock->advance(10);
            main.runUntilIdle();
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["p50_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["p99_ms"] = milliseconds[milliseconds.size() * 99 / 100];
    state.counters["delivered"] = static_cast<double>(deliverer->delivered.size());
    model->cancelDictation();
    clock->advance(100000);
    main.runUntilIdle();
    model.reset();
    main.runUntilIdle();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DictationReleaseToText)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vell
