#pragma once

// A store on a real database file in a temporary folder, dictation records to fill it with,
// and a history that answers everything through the interface's defaults over the same
// store's records, so that each query of the store can be checked against the defaults.

#include "VellCore/Concurrency/OwnedActor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Protocols/HistoryStoring.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vell::storage::testing {

// Only what every conformer supplies, forwarded to `store`; everything else is the default.
class DefaultHistory final : public HistoryStoring {
public:
    explicit DefaultHistory(SQLiteStore& store) : store_(store) {}
    Executor& executor() override { return store_.executor(); }
    Task<std::vector<DictationRecord>> records() override { return store_.records(); }
    Task<void> append(DictationRecord record) override { return store_.append(std::move(record)); }
    Task<void> deleteRecord(UUID id) override { return store_.deleteRecord(id); }

private:
    SQLiteStore& store_;
};

inline DictationRecord dictation(const std::string& id, double createdAt1970, std::string text,
                                 double audioDuration = 2.5, std::string modelID = "parakeet") {
    DictationRecord record;
    record.id = *UUID::parse(id);
    record.sessionID = SessionID::random();
    record.pipelineRunID = PipelineRunID::random();
    record.createdAt = Date::fromUnixTime(createdAt1970);
    record.rawTranscript = text;
    record.finalTranscript = std::move(text);
    record.modelID = std::move(modelID);
    record.audioDuration = audioDuration;
    return record;
}

// "00000000-0000-4000-8000-0000000000NN" with NN the two hexadecimal digits of `n`.
inline std::string numberedID(int n) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string id = "00000000-0000-4000-8000-0000000000";
    id += hex[(n >> 4) & 0xF];
    id += hex[n & 0xF];
    return id;
}

class HistoryStoreTest : public ::testing::Test {
protected:
    OwnedActor<SQLiteStore> open(std::optional<std::int64_t> maximumHistory = std::nullopt) {
        return makeOwnedActor<SQLiteStore>(
            file, maximumHistory, std::nullopt, 300,
            SQLiteStore::Environment{.eventLog = [](std::string, std::string) {}});
    }
    void appendAll(SQLiteStore& target, const std::vector<DictationRecord>& records) {
        for (const DictationRecord& record : records) {
            blockingWait(target.append(record));
        }
    }
    // Runs `sql` on the store's own connection and returns column 0 of its first row.
    std::int64_t scalar(SQLiteStore& target, std::string sql, SQLiteValues values = {}) {
        return blockingWait(
            target.perform([&](SQLiteDatabase& db) { return db.scalarInt(sql, values); }));
    }
    void execute(SQLiteStore& target, std::string sql, SQLiteValues values = {}) {
        blockingWait(target.perform([&](SQLiteDatabase& db) { db.execute(sql, values); }));
    }

    vell::testing::TemporaryFolder folder;
    std::filesystem::path file = folder / "Vell One/vell.sqlite";
};

} // namespace vell::storage::testing
