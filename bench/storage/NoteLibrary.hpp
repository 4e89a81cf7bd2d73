#pragma once

// The 10,000-note library the storage benchmarks share: notes of realistic size (most of them
// voice notes of a few hundred words, one in ten a meeting of a few thousand) written the way the
// application writes them (the notes row, its search row and the staged note folder).
//
// The library is generated once per run in a temporary folder and removed at exit, or kept in
// the folder VELL_STORAGE_BENCH_LIBRARY names (the first run generates it).
//
// The appends grow the library, so comparable runs each start from a fresh copy of a kept one.
// Copy into a new folder rather than over a just-deleted copy: on ext4 without a journal, the
// inodes of files deleted in the last minutes are passed over when new ones are made, and a
// save's links then take two to three times as long for a few minutes.

#include "VellCore/Notes/NoteDocument.hpp"
#include "VellStorage/Database/SQLiteDatabase.hpp"
#include "VellStorage/SQLiteStore/SQLiteSchema.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace vell::bench {

using namespace vell::storage;
namespace fs = std::filesystem;

inline constexpr int noteCount = 10000;

inline const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list = {
            "budget",     "hiring",  "roadmap", "customer",  "release",    "design",  "review",
            "Kubernetes", "latency", "quarter", "migration", "onboarding", "pricing", "café",
            "follow",     "up",      "agenda",  "decision",  "owner",      "deadline"};
        std::mt19937 random(7);
        const std::string letters = "abcdefghijklmnopqrstuvwxyz";
        for (int i = 0; i < 3000; ++i) {
            std::string word;
            const int length = 3 + static_cast<int>(random() % 8);
            for (int j = 0; j < length; ++j)
                word += letters[random() % letters.size()];
            list.push_back(word);
        }
        list.insert(list.end(), {"the", "and", "to", "of", "a", "we", "is", "that", "it", "for"});
        return list;
    }();
    return words;
}

// Words drawn with a long tail, so common words appear in most notes and rare ones in few.
inline std::string words(std::mt19937& random, int count) {
    const auto& list = vocabulary();
    std::string text;
    for (int i = 0; i < count; ++i) {
        const double u = std::uniform_real_distribution<double>(0, 1)(random);
        const auto index =
            static_cast<std::size_t>(std::pow(u, 3) * static_cast<double>(list.size()));
        text += list[list.size() - 1 - std::min(index, list.size() - 1)];
        text += (i % 15 == 14) ? ".\n" : " ";
    }
    return text;
}

inline NoteDocument makeNote(std::mt19937& random, int index) {
    const bool meeting = index % 10 == 0;
    const Date created(700000000.0 + index * 600.0);
    return NoteDocument(
        ArtifactID{UUID::random()}, meeting ? NoteKind::meeting : NoteKind::voiceNote,
        words(random, 5), words(random, meeting ? 120 : 40), std::nullopt,
        words(random, meeting ? 3000 : 300), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, created, Date(created.timeIntervalSinceReferenceDate() + 120));
}

// The row a note write leaves (the notes table and its search row), with the folder staged.
inline void writeNote(SQLiteDatabase& db, const NoteDocument& note) {
    const Bytes payload = db.prepareNote(note, std::nullopt, true);
    const std::string id = note.id.rawValue.description();
    const double updated =
        note.updatedAt.timeIntervalSinceReferenceDate() + Date::unixTimeOfReferenceDate;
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
            if (::mkdtemp(pattern.data()) == nullptr)
                std::abort();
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
                for (int i = 0; i < 500; ++i)
                    writeNote(db, makeNote(random, written++));
            });
        }
    }
    ~Library() {
        if (kept)
            return;
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

inline Library& library() {
    static Library shared;
    return shared;
}

} // namespace vell::bench
