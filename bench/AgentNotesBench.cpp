// The helper program's note tools over the 10,000-note library (storage/NoteLibrary.hpp), through
// the read-only note store, while one meeting is still recording (its live transcript rebuilt and
// searched in memory on every search): opening the store, a relevance search for a common word
// and for two rarer words, the list of recent notes without a query, a second search page, and
// reading a meeting note in one large page and a voice note in small pages.
//
// Target: a search below 30 ms.

#include "storage/NoteLibrary.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Meeting/MeetingTranscript.hpp"
#include "VellStorage/AgentNotes/ReadOnlyNoteStore.hpp"
#include "VellStorage/Payload/PayloadCoding.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vell;
using namespace vell::storage;
namespace fs = std::filesystem;

// The library with one recording meeting: a live header and 300 live segments of ten words.
const fs::path& libraryWithLiveMeeting() {
    static const fs::path database = [] {
        bench::Library& shared = bench::library();
        SQLiteDatabase db(shared.database, [](std::string, std::string) {});
        if (db.scalarInt("SELECT COUNT(*) FROM meeting_live_documents") == 0) {
            const std::string noteID =
                db.queryPayloadRows(
                      "SELECT payload, updated_at, id FROM notes WHERE kind = 'meeting' "
                      "ORDER BY updated_at DESC LIMIT 1")
                    .at(0)
                    .id;
            const SessionID session{UUID::random()};
            const Date start(700000000);
            MeetingTranscript header({.sessionID = session, .startedAt = start});
            db.transaction([&] {
                db.execute(
                    "INSERT INTO meeting_live_documents (note_id, revision, payload) "
                    "VALUES (?, 300, ?)",
                    {SQLiteValue::text(noteID), SQLiteValue::text(PayloadCoding::encode(header))});
                for (int i = 0; i < 300; ++i) {
                    MeetingLiveTranscriptSegment segment;
                    segment.id = ArtifactID{UUID::random()};
                    segment.sessionID = session;
                    segment.startedAt = start + i * 10.0;
                    segment.duration = 10;
                    segment.transcript.sessionID = session;
                    segment.transcript.text = bench::words(shared.random, 10);
                    segment.transcript.unmodifiedText = segment.transcript.text;
                    db.execute("INSERT INTO meeting_live_sources (note_id, source_key, payload) "
                               "VALUES (?, ?, ?)",
                               {SQLiteValue::text(noteID),
                                SQLiteValue::text("system:" + segment.id.rawValue.description()),
                                SQLiteValue::text(PayloadCoding::encode(segment))});
                }
            });
        }
        return shared.database;
    }();
    return database;
}

std::unique_ptr<ReadOnlyNoteStore> openStore() {
    return std::make_unique<ReadOnlyNoteStore>(libraryWithLiveMeeting(),
                                               ReadOnlyNoteStore::Options{.timeZone = "UTC"});
}

AgentNoteSearchRequest request(std::string query, AgentNoteSort sort, std::int64_t limit) {
    AgentNoteSearchRequest result;
    result.query = std::move(query);
    result.sort = sort;
    result.limit = limit;
    return result;
}

void runSearches(benchmark::State& state, const std::vector<AgentNoteSearchRequest>& requests) {
    auto store = openStore();
    std::size_t i = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto page = blockingWait(store->searchNotes(requests[i++ % requests.size()]));
        found += page.notes.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["notes/page"] =
        benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

void BM_OpenReadOnlyStore(benchmark::State& state) {
    libraryWithLiveMeeting();
    for (auto _ : state) {
        auto store = openStore();
        benchmark::DoNotOptimize(store.get());
    }
}
BENCHMARK(BM_OpenReadOnlyStore)->Unit(benchmark::kMillisecond);

// A word most notes hold: every match is scored and given snippets before the best are kept.
void BM_SearchCommonWordByRelevance(benchmark::State& state) {
    runSearches(state, {request("budget", AgentNoteSort::relevance, 20)});
}
BENCHMARK(BM_SearchCommonWordByRelevance)->Unit(benchmark::kMillisecond);

void BM_SearchRareWordsByRelevance(benchmark::State& state) {
    runSearches(state, {request("kubernetes latency", AgentNoteSort::relevance, 20),
                        request("deadline owner", AgentNoteSort::relevance, 20),
                        request("pricing caf", AgentNoteSort::relevance, 20)});
}
BENCHMARK(BM_SearchRareWordsByRelevance)->Unit(benchmark::kMillisecond);

void BM_ListRecentNotes(benchmark::State& state) {
    runSearches(state, {request("", AgentNoteSort::updatedDescending, 50)});
}
BENCHMARK(BM_ListRecentNotes)->Unit(benchmark::kMillisecond);

void BM_SearchSecondPage(benchmark::State& state) {
    auto store = openStore();
    auto first = request("roadmap", AgentNoteSort::updatedDescending, 20);
    auto next = first;
    next.cursor = blockingWait(store->searchNotes(first)).nextCursor;
    for (auto _ : state) {
        benchmark::DoNotOptimize(blockingWait(store->searchNotes(next)));
    }
}
BENCHMARK(BM_SearchSecondPage)->Unit(benchmark::kMillisecond);

ArtifactID newestNote(const char* kind) {
    SQLiteDatabase db(libraryWithLiveMeeting(), [](std::string, std::string) {});
    const auto id =
        db.queryPayloadRows(
              std::string("SELECT payload, updated_at, id FROM notes WHERE kind = '") + kind +
              "' AND id NOT IN (SELECT note_id FROM meeting_live_documents) "
              "ORDER BY updated_at DESC LIMIT 1")
            .at(0)
            .id;
    return ArtifactID{*UUID::parse(id)};
}

// A meeting of about 3,000 words in one page.
void BM_ReadMeetingNote(benchmark::State& state) {
    auto store = openStore();
    const AgentNoteReadRequest read{
        .id = newestNote("meeting"), .maximumCharacters = 50000, .cursor = std::nullopt};
    for (auto _ : state) {
        benchmark::DoNotOptimize(blockingWait(store->readNote(read)));
    }
}
BENCHMARK(BM_ReadMeetingNote)->Unit(benchmark::kMillisecond);

// The meeting still recording: its transcript rebuilt from 300 live segments on every read.
void BM_ReadRecordingMeeting(benchmark::State& state) {
    auto store = openStore();
    SQLiteDatabase db(libraryWithLiveMeeting(), [](std::string, std::string) {});
    const auto id =
        db.queryPayloadRows("SELECT payload, 0, note_id FROM meeting_live_documents").at(0).id;
    const AgentNoteReadRequest read{
        .id = ArtifactID{*UUID::parse(id)}, .maximumCharacters = 5000, .cursor = std::nullopt};
    for (auto _ : state) {
        benchmark::DoNotOptimize(blockingWait(store->readNote(read)));
    }
}
BENCHMARK(BM_ReadRecordingMeeting)->Unit(benchmark::kMillisecond);

// A voice note followed page by page, 500 characters at a time.
void BM_ReadVoiceNoteInSmallPages(benchmark::State& state) {
    auto store = openStore();
    const ArtifactID id = newestNote("voiceNote");
    std::size_t pages = 0;
    for (auto _ : state) {
        std::optional<std::string> cursor;
        do {
            const auto page = blockingWait(store->readNote(
                AgentNoteReadRequest{.id = id, .maximumCharacters = 500, .cursor = cursor}));
            cursor = page.nextCursor;
            ++pages;
        } while (cursor);
    }
    state.counters["pages"] =
        benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReadVoiceNoteInSmallPages)->Unit(benchmark::kMillisecond);

} // namespace
