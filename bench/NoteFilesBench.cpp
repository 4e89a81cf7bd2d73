// Note folders and live search at realistic sizes: staging and publishing one revision of a
// note (the file half of appending or editing a note), reading it back, pruning, and searching
// the notes that are still recording.

#include "VellStorage/NoteFiles/NoteFiles.hpp"
#include "VellStorage/Search/LiveMeetingSearch.hpp"
#include "VellStorage/Search/SearchExpression.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vell;
using namespace vell::storage;

const char* const words[] = {"budget", "review",   "hiring",   "roadmap", "customer",
                             "launch", "design",   "planning", "quarter", "metrics",
                             "follow", "decision", "the",      "and",     "we",
                             "will",   "next",     "week",     "team",    "ship"};

std::string prose(std::mt19937& random, std::size_t words_) {
    std::string out;
    for (std::size_t i = 0; i < words_; ++i) {
        if (!out.empty())
            out += (i % 15 == 0) ? ".\n" : " ";
        out += words[random() % std::size(words)];
    }
    return out;
}

NoteDocument realisticNote(std::mt19937& random) {
    NoteDocument note(ArtifactID::random(), NoteKind::meeting, "Weekly planning: Q3 budget",
                      prose(random, 300), std::nullopt, prose(random, 4000), std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt,
                      NoteSummary{.markdown = "- " + prose(random, 120),
                                  .writtenBy = "Claude",
                                  .writtenAt = Date(760000000),
                                  .origin = std::nullopt},
                      Date(760000000), Date(760000100));
    return note;
}

struct TemporaryRoot {
    TemporaryRoot() {
        std::string pattern = (fs::temp_directory_path() / "vell-notefiles-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~TemporaryRoot() { fs::remove_all(path); }
    fs::path path;
};

void PrepareAndPublish(benchmark::State& state) {
    TemporaryRoot root;
    NoteFiles files(root.path / "Notetaker", {.timeZone = "UTC"});
    std::mt19937 random(7);
    NoteDocument note = realisticNote(random);
    std::optional<std::string> previous;
    for (auto _ : state) {
        const auto reference = files.prepare(note, previous, std::nullopt, true, 1800.0);
        files.publish(reference);
        previous = reference.payload();
    }
}
BENCHMARK(PrepareAndPublish)->Unit(benchmark::kMillisecond);

void ReadNote(benchmark::State& state) {
    TemporaryRoot root;
    NoteFiles files(root.path / "Notetaker", {.timeZone = "UTC"});
    std::mt19937 random(7);
    const auto reference =
        files.prepare(realisticNote(random), std::nullopt, std::nullopt, true, 1800.0);
    files.publish(reference);
    const std::string payload = reference.payload();
    for (auto _ : state)
        benchmark::DoNotOptimize(files.read(payload));
}
BENCHMARK(ReadNote)->Unit(benchmark::kMicrosecond);

void LiveSearch(benchmark::State& state) {
    std::mt19937 random(11);
    std::vector<NoteDocument> notes;
    for (int i = 0; i < state.range(0); ++i)
        notes.push_back(realisticNote(random));
    const std::string expression = *ftsSearchExpression("roadmap decis");
    for (auto _ : state)
        benchmark::DoNotOptimize(LiveMeetingSearch::matches(notes, expression));
}
BENCHMARK(LiveSearch)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
