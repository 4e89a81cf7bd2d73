#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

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
    return DictionaryTerm{.id = UUID::random(), .canonical = std::move(canonical),
                          .createdAt = Date(createdAt), .updatedAt = Date(createdAt)};
}

Snippet snippet(std::string trigger, std::string expansion = "expanded text") {
    return Snippet::make(UUID::random(), std::move(trigger), std::move(expansion), Date(100));
}

class DictionaryStoreTest : public ::testing::Test {
protected:
    std::int64_t scalar(std::string sql, SQLiteValues values = {}) {
        return blockingWait(store->perform([&](SQLiteDatabase& db) {
            return db.scalarInt(sql, values);
        }));
    }
    void execute(std::string sql) {
        blockingWait(store->perform([&](SQLiteDatabase& db) { db.execute(sql); }));
    }

    vell::testing::TemporaryFolder folder;
    std::unique_ptr<SQLiteStore> store = std::make_unique<SQLiteStore>(
        folder / "Vell One/vell.sqlite", std::nullopt, std::nullopt, 300,
        SQLiteStore::Environment{.eventLog = [](std::string, std::string) {}});
};

TEST_F(DictionaryStoreTest, TermsAreStoredTrimmedAndStampedAndListedWithAsciiCaseIgnored) {
    struct Case {
        std::string given;
        std::optional<std::string> stored; // none: nothing is stored
    };
    const Case cases[] = {{"  Kubernetes\n", "Kubernetes"}, {"\t\r\n  ", std::nullopt},
                          {"", std::nullopt},               {"grafana", "grafana"},
                          {"Zebra crossing", "Zebra crossing"}, {"GRAFANA", "GRAFANA"},
                          {"\u00a0Ärger\u2028", "Ärger"}};
    std::vector<std::string> stored;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const DictionaryTerm given = term(c.given);
        const Date before = Date::now();
        blockingWait(store->upsert(given));
        const Date after = Date::now();
        const std::vector<DictionaryTerm> all = blockingWait(store->terms());
        const auto found = std::find_if(all.begin(), all.end(),
                                        [&](const DictionaryTerm& t) { return t.id == given.id; });
        ASSERT_EQ(found != all.end(), c.stored.has_value());
        if (!c.stored) continue;
        stored.push_back(*c.stored);
        EXPECT_EQ(found->canonical, *c.stored);
        EXPECT_EQ(found->createdAt, given.createdAt);
        EXPECT_GE(found->updatedAt.timeIntervalSinceReferenceDate(),
                  before.timeIntervalSinceReferenceDate());
        EXPECT_LE(found->updatedAt.timeIntervalSinceReferenceDate(),
                  after.timeIntervalSinceReferenceDate());
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM dictionary_terms WHERE id = ? AND canonical = ? "
                         "AND updated_at = ?",
                         {SQLiteValue::text(given.id.uuidString()), SQLiteValue::text(*c.stored),
                          SQLiteValue::real(found->updatedAt.timeIntervalSince1970())}),
                  1);
    }
    std::vector<std::string> listed;
    for (const DictionaryTerm& t : blockingWait(store->terms())) listed.push_back(t.canonical);
    ASSERT_EQ(listed.size(), 5u);
    // The two spellings of one word are both kept, next to each other in either order.
    EXPECT_TRUE((std::vector<std::string>(listed.begin(), listed.begin() + 2) ==
                 std::vector<std::string>{"grafana", "GRAFANA"}) ||
                (std::vector<std::string>(listed.begin(), listed.begin() + 2) ==
                 std::vector<std::string>{"GRAFANA", "grafana"}));
    EXPECT_EQ(std::vector<std::string>(listed.begin() + 2, listed.end()),
              (std::vector<std::string>{"Kubernetes", "Zebra crossing", "Ärger"}));
}

TEST_F(DictionaryStoreTest, UpsertReplacesTheTermOfItsIdAndDeleteRemovesOnlyThatOne) {
    DictionaryTerm first = term("Postgres");
    const DictionaryTerm second = term("Redis");
    blockingWait(store->upsert(first));
    blockingWait(store->upsert(second));
    first.canonical = "PostgreSQL";
    blockingWait(store->upsert(first));
    std::vector<DictionaryTerm> all = blockingWait(store->terms());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, first.id);
    EXPECT_EQ(all[0].canonical, "PostgreSQL");

    blockingWait(store->deleteTerm(UUID::random())); // not stored: no error, no change
    blockingWait(store->deleteTerm(first.id));
    all = blockingWait(store->terms());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, second.id);
}

TEST_F(DictionaryStoreTest, TheRevisionNamesTheExactStoredContents) {
    EXPECT_EQ(blockingWait(store->revision()), sha256Hex("[]"));
    EXPECT_EQ(blockingWait(store->revision()),
              "4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945");

    const DictionaryTerm kept = term("Kubernetes");
    blockingWait(store->upsert(kept));
    std::set<std::string> seen = {blockingWait(store->revision())};
    const std::string current = blockingWait(store->revision());
    EXPECT_EQ(current, *seen.begin()); // no write, no change
    EXPECT_EQ(current, sha256Hex(encodeJSON(blockingWait(store->terms()),
                                            SQLiteStore::encoder())));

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
        // Saves within one clock tick would share their stamp.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        step.write();
        EXPECT_TRUE(seen.insert(blockingWait(store->revision())).second);
    }
    // A row that no longer decodes fails the revision as it fails the listing.
    execute("UPDATE dictionary_terms SET payload = x'7b7d'");
    EXPECT_THROW(blockingWait(store->revision()), DecodingError);
    EXPECT_THROW(blockingWait(store->terms()), DecodingError);
}

TEST_F(DictionaryStoreTest, SnippetsAreSavedValidatedTrimmedAndStamped) {
    const Snippet given = snippet("  sign off \n", "\nBest regards,\nAnn\n");
    const Date before = Date::now();
    blockingWait(store->saveSnippet(given));
    const std::vector<Snippet> all = blockingWait(store->snippets());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, given.id);
    EXPECT_EQ(all[0].trigger, "sign off");
    EXPECT_EQ(all[0].expansion, "Best regards,\nAnn");
    EXPECT_EQ(all[0].createdAt, given.createdAt);
    EXPECT_GE(all[0].updatedAt.timeIntervalSinceReferenceDate(),
              before.timeIntervalSinceReferenceDate());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM snippets WHERE trigger = 'sign off' AND updated_at = ?",
                     {SQLiteValue::real(all[0].updatedAt.timeIntervalSince1970())}),
              1);

    struct Case {
        Snippet snippet;
        SnippetError::Case error;
    };
    const Case refused[] = {
        {snippet(" ?! "), SnippetError::Case::emptyTrigger},
        {snippet(std::string(81, 'a')), SnippetError::Case::triggerTooLong},
        {snippet("greeting", " \n "), SnippetError::Case::emptyExpansion},
        {snippet("greeting", std::string(10001, 'x')), SnippetError::Case::expansionTooLong},
        {snippet("Sign   OFF"), SnippetError::Case::duplicateTrigger},
        {snippet("\tsign off"), SnippetError::Case::duplicateTrigger},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.snippet.trigger);
        try {
            blockingWait(store->saveSnippet(c.snippet));
            ADD_FAILURE() << "expected a failure";
        } catch (const SnippetError& error) {
            EXPECT_EQ(error.errorCase(), c.error);
        }
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM snippets"), 1);
    try {
        blockingWait(store->saveSnippet(snippet("SIGN OFF")));
        ADD_FAILURE() << "expected a failure";
    } catch (const SnippetError& error) {
        EXPECT_STREQ(error.what(), "Another snippet already uses this phrase.");
    }

    // Saved again under its own id with the same phrase: replaced, not refused.
    Snippet edited = given;
    edited.expansion = "Cheers";
    blockingWait(store->saveSnippet(edited));
    ASSERT_EQ(blockingWait(store->snippets()).size(), 1u);
    EXPECT_EQ(blockingWait(store->snippets())[0].expansion, "Cheers");
}

TEST_F(DictionaryStoreTest, SnippetsListByTriggerAndDeleteByIdAndAnUnreadableRowBlocksSaves) {
    const Snippet b = snippet("brb");
    const Snippet a = snippet("Address");
    const Snippet c = snippet("calendar link");
    for (const Snippet& s : {b, c, a}) blockingWait(store->saveSnippet(s));
    std::vector<std::string> triggers;
    for (const Snippet& s : blockingWait(store->snippets())) triggers.push_back(s.trigger);
    EXPECT_EQ(triggers, (std::vector<std::string>{"Address", "brb", "calendar link"}));

    blockingWait(store->deleteSnippet(UUID::random()));
    blockingWait(store->deleteSnippet(b.id));
    EXPECT_EQ(blockingWait(store->snippets()).size(), 2u);

    execute("UPDATE snippets SET payload = x'00' WHERE trigger = 'Address'");
    EXPECT_THROW(blockingWait(store->snippets()), DecodingError);
    EXPECT_THROW(blockingWait(store->saveSnippet(snippet("new phrase"))), DecodingError);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM snippets"), 2);
}

} // namespace
} // namespace vell::storage
