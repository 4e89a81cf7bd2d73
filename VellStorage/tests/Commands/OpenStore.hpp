#pragma once

// A store on a fresh database file in a temporary folder, and a way to run statements on its
// connection directly (for rows only an outside edit could leave).

#include "VellCore/Concurrency/OwnedActor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vell::storage::testing {

class OpenStoreTest : public ::testing::Test {
protected:
    template <class T> static T wait(Task<T> task) { return blockingWait(std::move(task)); }
    // Runs `sql` (no values) on the store's own connection.
    void execute(const std::string& sql) {
        blockingWait(store->perform([sql](SQLiteDatabase& db) { db.execute(sql); }));
    }
    std::int64_t scalar(const std::string& sql) {
        return blockingWait(
            store->perform([sql](SQLiteDatabase& db) { return db.scalarInt(sql); }));
    }

    vell::testing::TemporaryFolder folder;
    OwnedActor<SQLiteStore> store = makeOwnedActor<SQLiteStore>(
        folder / "vell.sqlite", std::nullopt, std::nullopt, 300,
        SQLiteStore::Environment{.eventLog = [](std::string, std::string) {}});
};

} // namespace vell::storage::testing
