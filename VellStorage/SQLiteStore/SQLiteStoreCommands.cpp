// The user's script commands, their runs, and the launcher's settings and history. Commands are
// unique by trigger phrase (compared folded); the defaults shipped with the application are
// offered once per database file; agent applications' writes are checked against the access
// switch and compare-and-set on the stored revision inside one immediate transaction. Runs and
// launcher history share one payload budget, the launcher journal.

#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include "VellCore/Commands/CommandAuthoringError.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Text/Collation.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace vell::storage {

namespace {

constexpr std::string_view metadataQuery =
    "SELECT CAST(json_set(CAST(payload AS TEXT), '$.script', '') AS BLOB) FROM commands";

template <class T> std::vector<T> decodeAll(const std::vector<Bytes>& payloads) {
    std::vector<T> records;
    records.reserve(payloads.size());
    for (const Bytes& payload : payloads) {
        records.push_back(decodePayload<T>(payload));
    }
    return records;
}

SQLiteValue idValue(const UUID& id) {
    return SQLiteValue::text(id.uuidString());
}

std::vector<CommandDefinition> readMetadata(SQLiteDatabase& db) {
    return decodeAll<CommandDefinition>(db.queryBlobs(metadataQuery));
}

std::optional<CommandDefinition> readCommand(SQLiteDatabase& db, const UUID& id) {
    const std::vector<Bytes> payloads =
        db.queryBlobs("SELECT payload FROM commands WHERE id = ?", {idValue(id)});
    if (payloads.empty()) {
        return std::nullopt;
    }
    return decodePayload<CommandDefinition>(payloads.front());
}

// The write of `saveCommand`; part of the caller's transaction when there is one.
void writeCommand(SQLiteDatabase& db, const CommandDefinition& command) {
    command.validate();
    const std::string key = command.triggerKey();
    for (const CommandDefinition& stored : readMetadata(db)) {
        if (stored.id != command.id && stored.triggerKey() == key) {
            throw CommandError::invalid("A script with this trigger phrase already exists.");
        }
    }
    db.execute("INSERT OR REPLACE INTO commands (id, payload) VALUES (?, ?)",
               {idValue(command.id), SQLiteValue::blob(encodePayload(command))});
}

void requireAuthorization(const CommandStoring::AuthorizationCheck& authorized) {
    if (!authorized()) {
        throw CommandAuthoringError("command_access_disabled",
                                    "Command management was turned off before the write.");
    }
}

void requireCommandRevision(SQLiteDatabase& db, const UUID& id, const UUID& expected) {
    const std::optional<CommandDefinition> stored = readCommand(db, id);
    if (!stored) {
        throw CommandAuthoringError("command_not_found", "The command no longer exists.");
    }
    if (stored->revision != expected) {
        throw CommandAuthoringError(
            "revision_conflict",
            "The command changed. Read its current definition before editing again.");
    }
}

// Whole milliseconds since 1970, truncated toward zero. A time outside what a signed 64-bit
// count holds (or not a number) is refused rather than stored as a wrapped value that would
// sort the row anywhere in the journal.
std::int64_t journalMilliseconds(Date date) {
    const double milliseconds = std::trunc(date.timeIntervalSince1970() * 1000.0);
    // 2^63 is exactly representable; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (!(milliseconds >= -limit && milliseconds < limit)) {
        throw VellError::storageFailure("The record's time cannot be stored.", std::nullopt);
    }
    return static_cast<std::int64_t>(milliseconds);
}

std::string journalTrimStatement(std::string_view table) {
    std::string sql =
        "WITH combined AS (\n"
        "  SELECT 'launcher_history' AS source, id, created_at, length(payload) AS bytes FROM "
        "launcher_history\n"
        "  UNION ALL\n"
        "  SELECT 'command_runs', id, created_at, length(payload) FROM command_runs\n"
        "), budgeted AS (\n"
        "  SELECT source, id,\n"
        "    SUM(bytes) OVER (ORDER BY created_at DESC, source, id) AS retained_bytes,\n"
        "    ROW_NUMBER() OVER (PARTITION BY source ORDER BY created_at DESC, id) AS position\n"
        "  FROM combined\n"
        ")\n"
        "DELETE FROM ";
    sql += table;
    sql += " WHERE id IN (\n  SELECT id FROM budgeted WHERE source = '";
    sql += table;
    sql += "' AND retained_bytes > ";
    sql += std::to_string(SQLiteStore::launcherJournalBudget);
    sql += " AND position > 1\n)";
    return sql;
}

// Keeps the newest rows of the runs and the launcher history within the budget; the newest row
// of each table always stays. Inside the caller's transaction.
void trimLauncherJournal(SQLiteDatabase& db) {
    const std::int64_t total =
        db.scalarInt("SELECT (SELECT COALESCE(SUM(length(payload)), 0) FROM launcher_history)\n"
                     "  + (SELECT COALESCE(SUM(length(payload)), 0) FROM command_runs)");
    if (total <= SQLiteStore::launcherJournalBudget) {
        return;
    }
    db.execute(journalTrimStatement("launcher_history"));
    db.execute(journalTrimStatement("command_runs"));
}

} // namespace

// ---- Commands ----

Task<std::vector<CommandDefinition>> SQLiteStore::commands() {
    return perform([](SQLiteDatabase& db) {
        auto all = decodeAll<CommandDefinition>(db.queryBlobs("SELECT payload FROM commands"));
        sortByName(all);
        return all;
    });
}

Task<std::vector<CommandDefinition>> SQLiteStore::commandMetadata() {
    return perform([](SQLiteDatabase& db) {
        auto all = readMetadata(db);
        sortByName(all);
        return all;
    });
}

Task<std::optional<CommandDefinition>> SQLiteStore::command(UUID id) {
    return perform([id](SQLiteDatabase& db) { return readCommand(db, id); });
}

Task<void> SQLiteStore::installDefaultCommands(std::vector<CommandDefinition> defaults) {
    return perform([defaults = std::move(defaults)](SQLiteDatabase& db) {
        db.transaction([&] {
            db.execute("CREATE TABLE IF NOT EXISTS command_default_seeds_v2 (id TEXT PRIMARY KEY)");
            for (const CommandDefinition& command : defaults) {
                command.validate();
                if (db.scalarInt("SELECT COUNT(*) FROM command_default_seeds_v2 WHERE id = ?",
                                 {idValue(command.id)}) != 0) {
                    continue; // offered before, even if the user has deleted it since
                }
                const std::string key = command.triggerKey();
                const std::vector<CommandDefinition> stored = readMetadata(db);
                const bool taken = std::any_of(stored.begin(), stored.end(), [&](const auto& s) {
                    return s.id == command.id || s.triggerKey() == key;
                });
                if (!taken) {
                    writeCommand(db, command);
                }
                db.execute("INSERT INTO command_default_seeds_v2 (id) VALUES (?)",
                           {idValue(command.id)});
            }
        });
    });
}

Task<void> SQLiteStore::saveCommand(CommandDefinition command) {
    return perform(
        [command = std::move(command)](SQLiteDatabase& db) { writeCommand(db, command); });
}

Task<void> SQLiteStore::createAuthoredCommand(CommandDefinition command,
                                              AuthorizationCheck authorized) {
    return perform([command = std::move(command),
                    authorized = std::move(authorized)](SQLiteDatabase& db) {
        db.transaction([&] {
            requireAuthorization(authorized);
            if (readCommand(db, command.id)) {
                throw CommandAuthoringError("name_conflict",
                                            "This command already exists. Read it before editing.");
            }
            writeCommand(db, command);
        });
    });
}

Task<void> SQLiteStore::updateAuthoredCommand(CommandDefinition command, UUID expectedRevision,
                                              AuthorizationCheck authorized) {
    return perform([command = std::move(command), expectedRevision,
                    authorized = std::move(authorized)](SQLiteDatabase& db) {
        db.transaction([&] {
            requireAuthorization(authorized);
            requireCommandRevision(db, command.id, expectedRevision);
            writeCommand(db, command);
        });
    });
}

Task<void> SQLiteStore::deleteAuthoredCommand(UUID id, UUID expectedRevision,
                                              AuthorizationCheck authorized) {
    return perform([id, expectedRevision, authorized = std::move(authorized)](SQLiteDatabase& db) {
        db.transaction([&] {
            requireAuthorization(authorized);
            requireCommandRevision(db, id, expectedRevision);
            db.execute("DELETE FROM commands WHERE id = ?", {idValue(id)});
        });
    });
}

Task<void> SQLiteStore::deleteCommand(UUID id) {
    return perform([id](SQLiteDatabase& db) {
        db.execute("DELETE FROM commands WHERE id = ?", {idValue(id)});
    });
}

Task<void> SQLiteStore::archiveLegacyCommands() {
    return perform([](SQLiteDatabase& db) {
        db.transaction([&] {
            db.execute("CREATE TABLE IF NOT EXISTS archived_commands (id TEXT PRIMARY KEY, "
                       "payload BLOB NOT NULL)");
            db.execute("INSERT OR IGNORE INTO archived_commands SELECT id, payload FROM commands");
            db.execute("DELETE FROM commands");
        });
    });
}

// ---- Command runs ----

Task<std::vector<CommandRun>> SQLiteStore::commandRuns() {
    return perform([](SQLiteDatabase& db) {
        return decodeAll<CommandRun>(
            db.queryBlobs("SELECT payload FROM command_runs ORDER BY created_at DESC"));
    });
}

Task<void> SQLiteStore::saveCommandRun(CommandRun run) {
    return perform([run = std::move(run)](SQLiteDatabase& db) {
        db.transaction([&] {
            const std::int64_t createdAt = journalMilliseconds(run.invocation.createdAt);
            db.execute(
                "INSERT OR REPLACE INTO command_runs (id, created_at, payload) VALUES (?, ?, ?)",
                {idValue(run.invocation.id), SQLiteValue::integer(createdAt),
                 SQLiteValue::blob(encodePayload(run))});
            trimLauncherJournal(db);
        });
    });
}

Task<void> SQLiteStore::deleteCommandRuns() {
    return perform([](SQLiteDatabase& db) { db.execute("DELETE FROM command_runs"); });
}

// ---- Launcher ----

Task<std::optional<LauncherSettings>> SQLiteStore::launcherSettings() {
    return perform([](SQLiteDatabase& db) -> std::optional<LauncherSettings> {
        const std::vector<Bytes> payloads =
            db.queryBlobs("SELECT payload FROM launcher_settings WHERE id = 1");
        if (payloads.empty()) {
            return std::nullopt;
        }
        return decodePayload<LauncherSettings>(payloads.front());
    });
}

Task<void> SQLiteStore::saveLauncherSettings(LauncherSettings settings) {
    return perform([settings = std::move(settings)](SQLiteDatabase& db) {
        db.execute("INSERT OR REPLACE INTO launcher_settings (id, payload) VALUES (1, ?)",
                   {SQLiteValue::blob(encodePayload(settings))});
    });
}

Task<std::vector<LauncherHistoryEntry>> SQLiteStore::launcherHistory() {
    return perform([](SQLiteDatabase& db) {
        return decodeAll<LauncherHistoryEntry>(
            db.queryBlobs("SELECT payload FROM launcher_history ORDER BY created_at DESC"));
    });
}

Task<void> SQLiteStore::saveLauncherHistory(LauncherHistoryEntry entry) {
    return perform([entry = std::move(entry)](SQLiteDatabase& db) {
        db.transaction([&] {
            const std::int64_t createdAt = journalMilliseconds(entry.createdAt);
            db.execute("INSERT OR REPLACE INTO launcher_history (id, created_at, payload) VALUES "
                       "(?, ?, ?)",
                       {idValue(entry.id), SQLiteValue::integer(createdAt),
                        SQLiteValue::blob(encodePayload(entry))});
            trimLauncherJournal(db);
        });
    });
}

Task<void> SQLiteStore::deleteLauncherHistory() {
    return perform([](SQLiteDatabase& db) { db.execute("DELETE FROM launcher_history"); });
}

} // namespace vell::storage
