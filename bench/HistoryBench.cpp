// The dictation history with 50,000 entries (about two years of dictating, a few dozen words
// each): history list pages with their totals (the first page, a page deep in the list, a
// search page), full-record pages, and the day statistics of the whole history and of the last
// month. Each operation is awaited through the store actor as the app model awaits it.
//
// The history is appended through the store once per run in a temporary folder and removed at
// exit, or kept in the folder VELL_HISTORY_BENCH_LIBRARY names (the first run fills it).

#include "VellCore/Calendar/Calendar.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellStorage/History/HistoryRows.hpp"
#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace vell;
using namespace vell::storage;
namespace fs = std::filesystem;

constexpr int entryCount = 50000;
constexpr int listPage = 60;              // the history list's page
constexpr double firstEntry = 1700000000; // seconds since 1970
constexpr double spacing = 1200;          // seconds between dictations

// A vocabulary of a few thousand words drawn with a long tail, so that the small words are in
// nearly every dictation, named words in about one in ten and made-up words in a handful.
const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list = {"the",        "to",      "and",      "a",        "of",
                                         "we",         "is",      "that",     "it",       "for",
                                         "please",     "send",    "review",   "tomorrow", "meet",
                                         "budget",     "release", "customer", "roadmap",  "café",
                                         "Kubernetes", "latency", "pricing",  "deadline"};
        std::mt19937 random(3);
        const std::string letters = "abcdefghijklmnopqrstuvwxyz";
        while (list.size() < 4000) {
            std::string word;
            const int length = 3 + static_cast<int>(random() % 8);
            for (int j = 0; j < length; ++j)
                word += letters[random() % letters.size()];
            list.push_back(word);
        }
        return list;
    }();
    return words;
}

std::string dictatedText(std::mt19937& random) {
    const auto& words = vocabulary();
    std::uniform_real_distribution<double> uniform(0, 1);
    const int count = 5 + static_cast<int>(random() % 60);
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        const double u = uniform(random);
        const auto rank =
            static_cast<std::size_t>(std::pow(u, 4) * static_cast<double>(words.size()));
        text += words[std::min(rank, words.size() - 1)];
    }
    return text;
}

class History {
public:
    History() {
        if (const char* kept = std::getenv("VELL_HISTORY_BENCH_LIBRARY")) {
            folder_ = kept;
        } else {
            std::string pattern =
                (fs::temp_directory_path() / "vell-history-bench-XXXXXX").string();
            folder_ = ::mkdtemp(pattern.data());
            temporary_ = true;
        }
        store_ = open();
        if (blockingWait(store_->rowPage("", std::nullopt, 1)).totalCount < entryCount) {
            fill();
        }
    }
    ~History() {
        store_.reset();
        if (temporary_) {
            std::error_code ignored;
            fs::remove_all(folder_, ignored);
        }
    }

    SQLiteStore& store() { return *store_; }

private:
    std::unique_ptr<SQLiteStore> open() {
        return std::make_unique<SQLiteStore>(folder_ / "vell.sqlite", std::nullopt, std::nullopt,
                                             300);
    }
    void fill() {
        std::mt19937 random(11);
        for (int n = 0; n < entryCount; ++n) {
            DictationRecord record;
            record.id = UUID::random();
            record.sessionID = SessionID::random();
            record.pipelineRunID = PipelineRunID::random();
            record.createdAt = Date::fromUnixTime(firstEntry + n * spacing);
            record.finalTranscript = dictatedText(random);
            record.rawTranscript = record.finalTranscript;
            record.modelID = n % 3 == 0 ? "whisper-large" : "parakeet-tdt";
            record.audioDuration = 2.0 + static_cast<double>(random() % 400) / 10.0;
            record.processingDuration = 0.4;
            blockingWait(store_->append(std::move(record)));
        }
    }

    fs::path folder_;
    bool temporary_ = false;
    std::unique_ptr<SQLiteStore> store_;
};

History& history() {
    static History shared;
    return shared;
}

// The cursor of the page that ends `depth` rows down the list.
std::optional<HistoryPageCursor> cursorAt(int depth) {
    std::optional<HistoryPageCursor> cursor;
    for (int read = 0; read < depth; read += 200) {
        cursor = blockingWait(history().store().rowPage("", cursor, 200)).nextCursor;
    }
    return cursor;
}

void BM_HistoryListFirstPage(benchmark::State& state) {
    SQLiteStore& store = history().store();
    for (auto _ : state) {
        HistoryRowPage page = blockingWait(store.rowPage("", std::nullopt, listPage));
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_HistoryListFirstPage)->Unit(benchmark::kMillisecond);

void BM_HistoryListDeepPage(benchmark::State& state) {
    SQLiteStore& store = history().store();
    const std::optional<HistoryPageCursor> cursor = cursorAt(40000);
    for (auto _ : state) {
        HistoryRowPage page = blockingWait(store.rowPage("", cursor, listPage));
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_HistoryListDeepPage)->Unit(benchmark::kMillisecond);

// The first page after a write: the remembered total is counted again.
void BM_HistoryListPageAfterWrite(benchmark::State& state) {
    SQLiteStore& store = history().store();
    for (auto _ : state) {
        state.PauseTiming();
        blockingWait(store.perform([](SQLiteDatabase& db) {
            db.execute("UPDATE dictation_history SET model_id = model_id WHERE rowid = 1");
        }));
        state.ResumeTiming();
        HistoryRowPage page = blockingWait(store.rowPage("", std::nullopt, listPage));
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_HistoryListPageAfterWrite)->Unit(benchmark::kMillisecond);

void BM_HistorySearchPage(benchmark::State& state) {
    SQLiteStore& store = history().store();
    // A word in nearly every dictation, a named one in about one in ten, two words together.
    static const char* const queries[] = {"the", "kubernetes", "budget review"};
    const std::string query = queries[state.range(0)];
    state.SetLabel(query);
    for (auto _ : state) {
        HistoryRowPage page = blockingWait(store.rowPage(query, std::nullopt, listPage));
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_HistorySearchPage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_HistoryFullRecordPage(benchmark::State& state) {
    SQLiteStore& store = history().store();
    const std::optional<HistoryPageCursor> cursor =
        state.range(0) == 0 ? std::nullopt : cursorAt(40000);
    for (auto _ : state) {
        HistoryPage page = blockingWait(store.page("", cursor, listPage));
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_HistoryFullRecordPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arg 0: the whole history; arg 1: the last 30 days.
void BM_HistoryStatistics(benchmark::State& state) {
    SQLiteStore& store = history().store();
    const Calendar calendar = *Calendar::inTimeZone("Europe/Berlin");
    const double last = firstEntry + (entryCount - 1) * spacing;
    const Date since = Date::fromUnixTime(state.range(0) == 0 ? 0 : last - 30 * 86400.0);
    for (auto _ : state) {
        DictationStatistics statistics = blockingWait(store.statistics(calendar, since));
        benchmark::DoNotOptimize(statistics);
    }
}
BENCHMARK(BM_HistoryStatistics)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The read alone of the whole history's statistics, without the grouping by day.
void BM_HistoryStatisticsRead(benchmark::State& state) {
    SQLiteStore& store = history().store();
    for (auto _ : state) {
        auto rows = blockingWait(store.perform([](SQLiteDatabase& db) {
            return queryHistoryAccountingRows(
                db,
                "SELECT created_at, word_count, audio_duration FROM dictation_history WHERE "
                "created_at >= ?",
                {SQLiteValue::real(0)});
        }));
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_HistoryStatisticsRead)->Unit(benchmark::kMillisecond);

} // namespace
