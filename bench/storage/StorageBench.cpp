// The store with 10,000 notes of realistic size (most of them voice notes of a few hundred
// words, one in ten a meeting of a few thousand): opening the existing store (schema check and
// the open-time repairs over every note folder), appending a note (the store's whole-note
// write: one transaction that stages and publishes its folder and replaces its search row),
// the first page of a full-text search and a page deep in the list, each page read back
// through the note folders as the notes list does. The library itself is NoteLibrary.hpp's.

#include "NoteLibrary.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellStorage/NoteFiles/FileOperations.hpp"
#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vell;
using namespace vell::storage;
namespace fs = std::filesystem;

using bench::Library;
using bench::library;
using bench::makeNote;
using bench::noteCount;
using bench::writeNote;

constexpr int pageSize = 50;

std::unique_ptr<SQLiteStore> openStore() {
    return std::make_unique<SQLiteStore>(
        library().database, std::nullopt, std::nullopt, 300,
        SQLiteStore::Environment{.eventLog = [](std::string, std::string) {}});
}

// One page as the notes list reads it: the rows, every note read from its folder, the total.
std::size_t readPage(SQLiteDatabase& db, const std::string& where, SQLiteValues values,
                     const SQLiteValues& countValues, const std::string& countWhere) {
    values.push_back(SQLiteValue::integer(pageSize + 1));
    const auto rows =
        db.queryPayloadRows("SELECT n.payload, n.updated_at, n.id FROM notes n" + where +
                                " ORDER BY n.updated_at DESC, n.id DESC LIMIT ?",
                            values);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < rows.size() && i < pageSize; ++i) {
        const auto& payload = rows[i].payload;
        bytes += db.noteFiles()
                     .read(std::string_view(reinterpret_cast<const char*>(payload.data()),
                                            payload.size()))
                     .transcript.size();
    }
    benchmark::DoNotOptimize(
        db.scalarInt("SELECT COUNT(*) FROM notes n" + countWhere, countValues));
    return bytes;
}

void BM_OpenExistingStore(benchmark::State& state) {
    library();
    for (auto _ : state) {
        auto store = openStore();
        benchmark::DoNotOptimize(store.get());
    }
    state.counters["notes"] = noteCount;
}
BENCHMARK(BM_OpenExistingStore)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_AppendNote(benchmark::State& state) {
    auto store = openStore();
    Library& shared = library();
    // The notes are made before the clock starts: it times the store, not the test data.
    std::vector<NoteDocument> notes;
    notes.reserve(static_cast<std::size_t>(state.max_iterations));
    for (benchmark::IterationCount i = 0; i < state.max_iterations; ++i) {
        notes.push_back(makeNote(shared.random, shared.written++));
    }
    std::size_t next = 0;
    for (auto _ : state) {
        // Through the store's own whole-note write, as the application saves a note.
        blockingWait(store->upsert(std::move(notes[next++])));
    }
}
// A fixed number of saves: each one grows the library the later cases search and page, so
// their figures compare only when every run appends as many notes, however fast it saves.
BENCHMARK(BM_AppendNote)->Unit(benchmark::kMillisecond)->Iterations(1000);

// A floor under an append on this machine: one file replaced atomically (written, synced,
// renamed). A revision's files are written and synced together, sharing one journal commit.
void BM_AtomicFileWriteFloor(benchmark::State& state) {
    const fs::path file = library().root / "floor.txt";
    const std::string text(4096, 'x');
    for (auto _ : state) {
        storage::files::writeAtomically(file, text);
    }
}
BENCHMARK(BM_AtomicFileWriteFloor)->Unit(benchmark::kMillisecond);

// The floor under appending a new note: only the file-system work its folder needs, with no
// database, rendering or hand-off between threads. Three new folders, the revision's three
// files (sizes of a typical voice note here) written and synced as a staged revision is, then
// the top-level links and ".current". On a file system without a journal the first sync also
// writes each new folder and the parent's changed entry, one after another.
void BM_NewNoteFolderFloor(benchmark::State& state) {
    // A folder of its own per run: a kept library keeps the notes of earlier runs.
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    const fs::path folders = library().root / ("floor-notes-" + std::to_string(stamp));
    fs::create_directories(folders);
    const std::string document(2560, 'd'), notes(420, 'n'), transcript(2170, 't');
    int next = 0;
    for (auto _ : state) {
        const fs::path note = folders / ("note " + std::to_string(next++));
        const fs::path revision = note / ".revisions" / "revision";
        fs::create_directories(revision);
        storage::files::StagedFileWrites writes;
        writes.add(revision / "document.json", document);
        writes.add(revision / "notes.md", notes);
        writes.add(revision / "transcript.md", transcript);
        writes.sync();
        for (const char* name : {"notes.md", "transcript.md", "document.json"}) {
            fs::create_symlink(fs::path(".current") / name, note / name);
        }
        fs::create_symlink(".revisions/revision", note / ".current");
    }
}
// As many notes as the append case makes, on the same disk.
BENCHMARK(BM_NewNoteFolderFloor)->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_SearchFirstPage(benchmark::State& state) {
    auto store = openStore();
    const char* expressions[] = {"\"budget\"*", "\"kubernetes\" \"latency\"*", "\"deadline\"*"};
    const std::string condition =
        " WHERE (n.id IN (SELECT id FROM notes_fts WHERE notes_fts MATCH ? AND id NOT IN (SELECT "
        "note_id FROM meeting_live_documents)) OR 0)";
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string expression = expressions[i++ % 3];
        benchmark::DoNotOptimize(blockingWait(store->perform([&](SQLiteDatabase& db) {
            return readPage(db, condition, {SQLiteValue::text(expression)},
                            {SQLiteValue::text(expression)}, condition);
        })));
    }
}
BENCHMARK(BM_SearchFirstPage)->Unit(benchmark::kMillisecond);

void BM_PageDeepInTheList(benchmark::State& state) {
    auto store = openStore();
    // The cursor of the note halfway down the list.
    const auto cursor = blockingWait(store->perform([](SQLiteDatabase& db) {
        return db
            .queryPayloadRows("SELECT payload, updated_at, id FROM notes ORDER BY updated_at "
                              "DESC, id DESC LIMIT 1 OFFSET ?",
                              {SQLiteValue::integer(noteCount / 2)})
            .at(0);
    }));
    for (auto _ : state) {
        benchmark::DoNotOptimize(blockingWait(store->perform([&](SQLiteDatabase& db) {
            return readPage(db, " WHERE (n.updated_at < ? OR (n.updated_at = ? AND n.id < ?))",
                            {SQLiteValue::real(cursor.sortValue),
                             SQLiteValue::real(cursor.sortValue), SQLiteValue::text(cursor.id)},
                            {}, "");
        })));
    }
}
BENCHMARK(BM_PageDeepInTheList)->Unit(benchmark::kMillisecond);

} // namespace
