#include "VellCore/Commands/CommandAuthoringError.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellStorage/tests/Commands/OpenStore.hpp"
#include "VellStorage/tests/StoreBuilders.hpp"

#include <algorithm>

namespace vell::storage {
namespace {

using testing::command;
using testing::commandErrorOf;
using testing::OpenStoreTest;

std::vector<std::string> names(const std::vector<CommandDefinition>& commands) {
    std::vector<std::string> result;
    for (const auto& c : commands)
        result.push_back(c.name);
    return result;
}

class CommandStoreTest : public OpenStoreTest {
protected:
    std::vector<std::string> seeds() {
        return blockingWait(store->perform([](SQLiteDatabase& db) {
            std::vector<std::string> ids;
            for (const Bytes& id :
                 db.queryBlobs("SELECT id FROM command_default_seeds_v2 ORDER BY rowid")) {
                ids.emplace_back(id.begin(), id.end());
            }
            return ids;
        }));
    }
};

TEST_F(CommandStoreTest, ATriggerPhraseBelongsToOneCommandUnderFolding) {
    const CommandDefinition stored = command("Open Mail");
    wait(store->saveCommand(stored));
    struct Case {
        const char* name;
        bool clashes;
    };
    const Case cases[] = {
        {"open mail", true},         // letter case
        {"Öpen Mäil", true},         // diacritics
        {"Ｏｐｅｎ Ｍａｉｌ", true}, // character width
        {"open-mail!", true},        // punctuation is a word break
        {"  Open   Mail ", true},    // runs of blanks
        {"Open Mails", false},       {"Open Mail 2", false},
    };
    for (const Case& c : cases) {
        CommandDefinition candidate = command(c.name);
        const std::string message = commandErrorOf([&] { wait(store->saveCommand(candidate)); });
        EXPECT_EQ(message, c.clashes ? "A script with this trigger phrase already exists." : "")
            << c.name;
        if (!c.clashes)
            wait(store->deleteCommand(candidate.id));
    }

    // An alias equal to another command's name does not block; its own id may keep its phrase.
    CommandDefinition aliased = command("Check mail");
    aliased.aliases = {"Open Mail"};
    wait(store->saveCommand(aliased));
    CommandDefinition renamed = stored;
    renamed.script = "return 2";
    renamed.revision = UUID::random();
    wait(store->saveCommand(renamed));
    EXPECT_EQ(wait(store->command(stored.id)), renamed);

    // A definition that breaks the limits is refused before anything is read or written.
    CommandDefinition invalid = command("");
    EXPECT_FALSE(commandErrorOf([&] { wait(store->saveCommand(invalid)); }).empty());
    EXPECT_EQ(wait(store->command(invalid.id)), std::nullopt);
    EXPECT_EQ(wait(store->commands()).size(), 2u);
}

TEST_F(CommandStoreTest, ListingsComeInNameOrderAndAgreeWithTheInterfaceDefaults) {
    std::vector<CommandDefinition> given = {
        command("file10", "return 10"), command("apple", "return \"a\""),
        command("File2", "return 2"), command("Banana", "return 3")};
    for (const auto& c : given)
        wait(store->saveCommand(c));

    const auto all = wait(store->commands());
    EXPECT_EQ(names(all), (std::vector<std::string>{"apple", "Banana", "File2", "file10"}));
    for (const auto& c : given) {
        EXPECT_NE(std::find(all.begin(), all.end(), c), all.end()) << c.name;
    }

    const auto metadata = wait(store->commandMetadata());
    ASSERT_EQ(metadata.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        CommandDefinition expected = all[i];
        expected.script.clear();
        EXPECT_EQ(metadata[i], expected);
    }
    EXPECT_EQ(metadata, wait(store->CommandStoring::commandMetadata()));

    for (const UUID& id : {given[0].id, given[3].id, UUID::random()}) {
        EXPECT_EQ(wait(store->command(id)), wait(store->CommandStoring::command(id)));
    }
    EXPECT_EQ(wait(store->command(given[3].id)), given[3]);

    // Deleting is unconditional and an unknown id is no error.
    wait(store->deleteCommand(given[0].id));
    wait(store->deleteCommand(UUID::random()));
    EXPECT_EQ(names(wait(store->commands())),
              (std::vector<std::string>{"apple", "Banana", "File2"}));
}

TEST_F(CommandStoreTest, DefaultsAreOfferedOncePerFile) {
    const CommandDefinition mail = command("open mail");
    const CommandDefinition notes = command("new note");
    const CommandDefinition timer = command("start timer");

    wait(store->installDefaultCommands({mail, notes}));
    EXPECT_EQ(names(wait(store->commands())), (std::vector<std::string>{"new note", "open mail"}));
    EXPECT_EQ(seeds(), (std::vector<std::string>{mail.id.uuidString(), notes.id.uuidString()}));

    // Offered defaults are skipped, even when the user deleted one since.
    wait(store->deleteCommand(notes.id));
    CommandDefinition changedMail = mail;
    changedMail.script = "return 99";
    wait(store->installDefaultCommands({changedMail, notes}));
    EXPECT_EQ(wait(store->commands()), (std::vector<CommandDefinition>{mail}));

    // A default whose id or phrase is taken is recorded but not saved; of two defaults sharing
    // a phrase the first wins.
    CommandDefinition user = command("Start Timer!");
    wait(store->saveCommand(user));
    CommandDefinition sameID = command("play music");
    sameID.id = user.id;
    const CommandDefinition first = command("lock screen");
    const CommandDefinition second = command("Lock  Screen");
    wait(store->installDefaultCommands({timer, sameID, first, second}));
    EXPECT_EQ(wait(store->command(timer.id)), std::nullopt);
    EXPECT_EQ(wait(store->command(user.id)), user);
    EXPECT_EQ(wait(store->command(first.id)), first);
    EXPECT_EQ(wait(store->command(second.id)), std::nullopt);
    EXPECT_EQ(seeds().size(), 6u);

    // One invalid entry rolls the whole call back, even when it was offered before.
    const CommandDefinition fresh = command("empty trash");
    CommandDefinition invalidMail = mail;
    invalidMail.script.clear();
    EXPECT_FALSE(commandErrorOf([&] {
                     wait(store->installDefaultCommands({fresh, invalidMail}));
                 }).empty());
    EXPECT_EQ(wait(store->command(fresh.id)), std::nullopt);
    EXPECT_EQ(seeds().size(), 6u);
}

TEST_F(CommandStoreTest, AnUnreadableCommandRowBlocksSavesButNotDeletes) {
    const CommandDefinition stored = command("open mail");
    wait(store->saveCommand(stored));
    execute("INSERT INTO commands (id, payload) VALUES ('broken', x'6e6f74206a736f6e')");
    EXPECT_ANY_THROW(wait(store->saveCommand(command("new note"))));
    EXPECT_ANY_THROW(wait(store->commands()));
    wait(store->deleteCommand(stored.id));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM commands"), 1);
}

TEST_F(CommandStoreTest, ArchivingMovesEveryCommandAsideOnce) {
    const CommandDefinition first = command("open mail");
    wait(store->saveCommand(first));
    wait(store->archiveLegacyCommands());
    CommandDefinition second = first;
    second.script = "return 2";
    wait(store->saveCommand(second));
    wait(store->archiveLegacyCommands());
    EXPECT_TRUE(wait(store->commands()).empty());
    const Bytes archived = blockingWait(store->perform([](SQLiteDatabase& db) {
        return db.queryBlobs("SELECT payload FROM archived_commands").at(0);
    }));
    EXPECT_EQ(decodePayload<CommandDefinition>(archived), first); // the earlier row is kept
}

} // namespace
} // namespace vell::storage
