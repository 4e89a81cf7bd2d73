// Costs of the records the history and every recognition session touch: counting a long
// dictation's words, coding a page of history records, composing a session's vocabulary.

#include "VellCore/Dictation/VocabularyInputSnapshot.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Records/DictationRecord.hpp"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

using namespace vell;

std::string longDictation(int words) {
    std::string text;
    for (int i = 0; i < words; ++i) {
        text += (i % 7 == 0) ? "caf\xC3\xA9, " : "word ";
        if (i % 40 == 39) {
            text += "\n";
        }
    }
    return text;
}

DictationRecord sampleRecord(int index) {
    VocabularyApplication application;
    application.plan.modelID = "parakeet-tdt-0.6b-v3";
    application.plan.dictionaryRevision = "rev-42";
    application.plan.reason = "Dictionary terms are spotted acoustically.";
    application.appliedTerms = {"Kubernetes", "Grafana"};
    return DictationRecord::make(
        UUID::random(), SessionID{UUID::random()}, PipelineRunID{UUID::random()},
        Date(780000000 + index), longDictation(60), longDictation(60), longDictation(60),
        "parakeet-tdt-0.6b-v3", URL::fileURL("/tmp/Vell One/a.caf"), 21.5, 0.8, 0.93f, {},
        std::nullopt, application, std::nullopt, std::nullopt);
}

void BM_WordCount(benchmark::State& state) {
    const std::string text = longDictation(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(countWords(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WordCount)->Arg(2000);

void BM_HistoryPageCoding(benchmark::State& state) {
    std::vector<DictationRecord> page;
    for (int i = 0; i < 50; ++i) {
        page.push_back(sampleRecord(i));
    }
    for (auto _ : state) {
        const std::string json = encodeJSON(page);
        benchmark::DoNotOptimize(decodeJSON<std::vector<DictationRecord>>(json));
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_HistoryPageCoding);

void BM_VocabularyComposition(benchmark::State& state) {
    DictionarySnapshot dictionary{"rev", {}};
    for (int i = 0; i < 500; ++i) {
        dictionary.terms.push_back(
            DictionaryTerm{UUID::random(), "Term " + std::to_string(i), Date(0), Date(0)});
    }
    std::vector<EphemeralVocabularyTerm> screen;
    std::vector<EphemeralVocabularyTerm> applications;
    for (int i = 0; i < 60; ++i) {
        screen.push_back({"Screen Word " + std::to_string(i), i});
    }
    for (int i = 0; i < 25; ++i) {
        applications.push_back({"Application " + std::to_string(i), i});
    }
    const VocabularyInputSnapshot snapshot(dictionary, screen, ScreenContextState::ready,
                                           applications);
    for (auto _ : state) {
        benchmark::DoNotOptimize(snapshot.composedSources(40, 20, Date(0)));
    }
}
BENCHMARK(BM_VocabularyComposition);

} // namespace
