#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include "VellCore/Concurrency/OwnedActor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace vell::storage {
namespace {

std::string sha256Hex(const std::string& text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        static constexpr char digits[] = "0123456789abcdef";
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0xF];
    }
    return hex;
}

DictionaryTerm term(std::string canonical, double createdAt = 100) {
    return DictionaryTerm{.id = UUID::random(),
                          .canonical = std::move(canonical),
                          .createdAt = Date(createdAt),
                          .updatedAt = Date(createdAt)};
}

Snippet snippet(std::string trigger, std::string expansion = "expanded text") {
    return Snippet::make(UUID::random(), std::move(trigger), std::move(expansion), Date(100));
}

class DictionaryStoreTest : public ::testing::Test {
protected:
    std::int64_t scalar(std::string sql, SQLiteValues values = {}) {
        return blockingWait(
            store->perform([&](SQLiteDatabase& db) { return db.scalarInt(sql, values); }));
    }
    void execute(std::string sql) {
        blockingWait(store->perform([&](SQLiteDatabase& db) { db.execute(sql); }));
    }

    vell::testing::TemporaryFolder folder;
    OwnedActor<SQLiteStore> store = makeOwnedActor<SQLiteStore>(
        folder / "Vell One/vell.sqlite", std::nullopt, std::nullopt, 300,
        SQLiteStore::Environment{.eventLog = [](std::string, std::string) {}});
};

TEST_F(DictionaryStoreTest, TheRevisionNamesTheExactStoredContents) {
    EXPECT_EQ(blockingWait(store->revision()), sha256Hex("[]"));
    EXPECT_EQ(blockingWait(store->revision()),
              "4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945");

    const DictionaryTerm kept = term("Kubernetes");
    blockingWait(store->upsert(kept));
    std::set<std::string> seen = {blockingWait(store->revision())};
    const std::string current = blockingWait(store->revision());
    EXPECT_EQ(current, *seen.begin()); // no write, no change
    EXPECT_EQ(current, sha256Hex(encodeJSON(blockingWait(store->terms()), SQLiteStore::encoder())));

    struct Step {
        const char* name;
        std::function<void()> write;
    };
    const DictionaryTerm removed = term("Helm");
    const Step steps[] = {
        {"a new term", [&] { blockingWait(store->upsert(removed)); }},
        {"the same text saved again", [&] { blockingWait(store->upsert(kept)); }},
        {"a term deleted", [&] { blockingWait(store->deleteTerm(removed.id)); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Saves within one tick of the wall clock would share their stamp: the step waits for
        // the next tick, a fraction of a microsecond away.
        const Date stamped = Date::now();
        while (Date::now() == stamped) {
        }
        step.write();
        EXPECT_TRUE(seen.insert(blockingWait(store->revision())).second);
    }
    // A row that no longer decodes fails the revision as it fails the listing.
    execute("UPDATE dictionary_terms SET payload = x'7b7d'");
    EXPECT_THROW(blockingWait(store->revision()), DecodingError);
    EXPECT_THROW(blockingWait(store->terms()), DecodingError);
}

// Listing and deleting by trigger are shared with the in-memory store (StoreBehaviourTests).
TEST_F(DictionaryStoreTest, AnUnreadableSnippetRowBlocksListingsAndSaves) {
    const Snippet b = snippet("brb");
    const Snippet a = snippet("Address");
    const Snippet c = snippet("calendar link");
    for (const Snippet& s : {b, c, a})
        blockingWait(store->saveSnippet(s));
    blockingWait(store->deleteSnippet(b.id));

    execute("UPDATE snippets SET payload = x'00' WHERE trigger = 'Address'");
    EXPECT_THROW(blockingWait(store->snippets()), DecodingError);
    EXPECT_THROW(blockingWait(store->saveSnippet(snippet("new phrase"))), DecodingError);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM snippets"), 2);
}

} // namespace
} // namespace vell::storage
