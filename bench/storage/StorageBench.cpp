// The store with 10,000 notes of realistic size (most of them voice notes of a few hundred
// words, one in ten a meeting of a few thousand): opening the existing store (schema check and
// the open-time repairs over every note folder), appending a note (one write transaction that
// stages and publishes its folder), the first page of a full-text search and a page deep in
// the list, each page read back through the note folders as the notes list does.
//
// The library is generated once per run in a temporary folder and removed at exit, or kept in
// the folder VELL_STORAGE_BENCH_LIBRARY names (the first run generates it).

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellStorage/Database/SQLiteDatabase.hpp"
#include "VellStorage/NoteFiles/FileOperations.hpp"
#include "VellStorage/SQLiteStore/SQLiteSchema.hpp"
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

constexpr int noteCount = 10000;
constexpr int pageSize = 50;

const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list = {
            "budget", "hiring", "roadmap", "customer", "release", "design", "review",
            "Kubernetes", "latency", "quarter", "migration", "onboarding", "pricing", "café",
            "follow", "up", "agenda", "decision", "owner", "deadline"};
        std::mt19937 random(7);
        const std::string letters = "abcdefghijklmnopqrstuvwxyz";
        for (int i = 0; i < 3000; ++i) {
            std::string word;
            const int length = 3 + static_cast<int>(random() % 8);
            for (int j = 0; j < length; ++j) word += letters[random() % letters.size()];
            list.push_back(word);
        }
        list.insert(list.end(), {"the", "and", "to", "of", "a", "we", "is", "that", "it", "for"});
        return list;
    }();
    return words;
}

// Words drawn with a long tail, so common words appear in most notes and rare ones in few.
std::string words(std::mt19937& random, int count) {
    const auto& list = vocabulary();
    std::string text;
    for (int i = 0; i < count; ++i) {
        const double u = std::uniform_real_distribution<double>(0, 1)(random);
        const auto index = static_cast<std::size_t>(std::pow(u, 3) * static_cast<double>(list.size()));
        text += list[list.size() - 1 - std::min(index, list.size() - 1)];
        text += (i % 15 == 14) ? ".\n" : " ";
    }
    return text;
}

NoteDocument makeNote(std::mt19937& random, int index) {
    const bool meeting = index % 10 == 0;
    const Date created(700000000.0 + index * 600.0);
    return NoteDocument(ArtifactID{UUID::random()}, meeting ? NoteKind::meeting : NoteKind::voiceNote,
                        words(random, 5), words(random, meeting ? 120 : 40), std::nullopt,
                        words(random, meeting ? 3000 : 300), std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, created,
                        Date(created.timeIntervalSinceReferenceDate() + 120));
}

// The row a note write leaves (the notes table and its search row), with the folder staged.
void writeNote(SQLiteDatabase& db, const NoteDocument& note) {
    const Bytes payload = db.prepareNote(note, std::nullopt, true);
    const std::string id = note.id.rawValue.description();
    const double updated = note.updatedAt.timeIntervalSinceReferenceDate() + Date::unixTimeOfReferenceDate;
    db.execute("INSERT INTO notes (id, kind, title, transcript, audio_url, meeting_capture_id, "
               "created_at, updated_at, payload, user_notes) VALUES (?, ?, ?, ?, NULL, NULL, ?, ?, "
               "?, ?)",
               {SQLiteValue::text(id),
                SQLiteValue::text(note.kind == NoteKind::meeting ? "meeting" : "voiceNote"),
                SQLiteValue::text(note.title), SQLiteValue::text(note.transcript),
                SQLiteValue::real(updated - 120), SQLiteValue::real(updated),
                SQLiteValue::blob(payload), SQLiteValue::text(note.userNotes())});
    db.execute("INSERT INTO notes_fts (id, title, user_notes, transcript, summary) VALUES (?, ?, "
               "?, ?, '')",
               {SQLiteValue::text(id), SQLiteValue::text(note.title),
                SQLiteValue::text(note.userNotes()), SQLiteValue::text(note.transcript)});
}

struct Library {
    fs::path root;
    fs::path database;
    std::mt19937 random{42};
    int written = 0;

    // Kept between runs when VELL_STORAGE_BENCH_LIBRARY names a folder (generated on first use).
    bool kept = false;

    Library() {
        if (const char* folder = std::getenv("VELL_STORAGE_BENCH_LIBRARY")) {
            root = folder;
            kept = true;
        } else {
            std::string pattern = (fs::temp_directory_path() / "vell-bench-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) std::abort();
            root = pattern;
        }
        database = root / "vell.sqlite";
        if (kept && fs::exists(database)) {
            SQLiteDatabase db(database, [](std::string, std::string) {});
            written = static_cast<int>(db.scalarInt("SELECT COUNT(*) FROM notes"));
            return;
        }
        SQLiteDatabase db(database, [](std::string, std::string) {});
        migrateSchema(db);
        for (int batch = 0; batch < noteCount / 500; ++batch) {
            db.transaction([&] {
                for (int i = 0; i < 500; ++i) writeNote(db, makeNote(random, written++));
            });
        }
    }
    ~Library() {
        if (kept) return;
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Library& library() {
    static Library shared;
    return shared;
}

std::unique_ptr<SQLiteStore> openStore() {
    return std::make_unique<SQLiteStore>(library().database, std::nullopt, std::nullopt, 300,
                                         SQLiteStore::Environment{.eventLog = [](std::string, std::string) {}});
}

// One page as the notes list reads it: the rows, every note read from its folder, the total.
std::size_t readPage(SQLiteDatabase& db, const std::string& where, SQLiteValues values,
                     const SQLiteValues& countValues, const std::string& countWhere) {
    values.push_back(SQLiteValue::integer(pageSize + 1));
    const auto rows = db.queryPayloadRows("SELECT n.payload, n.updated_at, n.id FROM notes n" +
                                              where + " ORDER BY n.updated_at DESC, n.id DESC LIMIT ?",
                                          values);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < rows.size() && i < pageSize; ++i) {
        const auto& payload = rows[i].payload;
        bytes += db.noteFiles()
                     .read(std::string_view(reinterpret_cast<const char*>(payload.data()),
                                            payload.size()))
                     .transcript.size();
    }
    benchmark::DoNotOptimize(db.scalarInt("SELECT COUNT(*) FROM notes n" + countWhere, countValues));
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
    for (auto _ : state) {
        NoteDocument note = makeNote(shared.random, shared.written++);
        blockingWait(store->perform([note](SQLiteDatabase& db) {
            db.transaction([&] { writeNote(db, note); });
        }));
    }
}
BENCHMARK(BM_AppendNote)->Unit(benchmark::kMillisecond);

// The floor under an append on this machine: one file replaced atomically (written, synced,
// renamed), as each of a revision's files is.
void BM_AtomicFileWriteFloor(benchmark::State& state) {
    const fs::path file = library().root / "floor.txt";
    const std::string text(4096, 'x');
    for (auto _ : state) {
        files::writeAtomically(file, text);
    }
}
BENCHMARK(BM_AtomicFileWriteFloor)->Unit(benchmark::kMillisecond);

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
        return db.queryPayloadRows("SELECT payload, updated_at, id FROM notes ORDER BY updated_at "
                                   "DESC, id DESC LIMIT 1 OFFSET ?",
                                   {SQLiteValue::integer(noteCount / 2)})
            .at(0);
    }));
    for (auto _ : state) {
        benchmark::DoNotOptimize(blockingWait(store->perform([&](SQLiteDatabase& db) {
            return readPage(db, " WHERE (n.updated_at < ? OR (n.updated_at = ? AND n.id < ?))",
                            {SQLiteValue::real(cursor.sortValue), SQLiteValue::real(cursor.sortValue),
                             SQLiteValue::text(cursor.id)},
                            {}, "");
        })));
    }
}
BENCHMARK(BM_PageDeepInTheList)->Unit(benchmark::kMillisecond);

} // namespace
