#include "VellCore/Protocols/CommandStoring.hpp"

#include "VellCore/testing/InMemoryStore.hpp"
#include "VellCore/tests/Protocols/ProtocolTestSupport.hpp"

#include <gtest/gtest.h>

namespace vell::testing {
namespace {

CommandDefinition command(const char* name, std::string script) {
    CommandDefinition definition;
    definition.id = UUID::random();
    definition.revision = UUID::random();
    definition.name = name;
    definition.aliases = {std::string(name) + " now"};
    definition.description = "does it";
    definition.script = std::move(script);
    definition.updatedAt = Date(7);
    return definition;
}

TEST(CommandStoringDefaults, MetadataDropsOnlyTheScriptsAndLookupTakesTheFirstMatch) {
    ManualExecutor pool;
    InMemoryStore backing(pool);
    CommandStoring& commands = backing;
    const CommandDefinition open = command("open mail", "tell application \"Mail\" to activate");
    const CommandDefinition note = command("new note", "return 1");
    run(pool, commands.installDefaultCommands({open, note}));

    const std::vector<CommandDefinition> metadata = run(pool, commands.commandMetadata());
    ASSERT_EQ(metadata.size(), 2u);
    for (std::size_t i = 0; i < metadata.size(); ++i) {
        CommandDefinition expected = i == 0 ? open : note;
        expected.script.clear();
        EXPECT_EQ(metadata[i], expected);
    }
    EXPECT_EQ(run(pool, commands.command(note.id)), std::optional<CommandDefinition>(note));
    EXPECT_EQ(run(pool, commands.command(UUID::random())), std::nullopt);
}

TEST(InMemoryStore, AuthoredCommandsCheckRevisionAndAuthorizationAtTheWrite) {
    ManualExecutor pool;
    InMemoryStore backing(pool);
    CommandStoring& commands = backing;
    const CommandDefinition original = command("greet", "return \"hi\"");
    int asked = 0;
    const auto yes = [&] { ++asked; return true; };
    const auto no = [&] { ++asked; return false; };

    EXPECT_ANY_THROW(run(pool, commands.createAuthoredCommand(original, no)));
    EXPECT_TRUE(run(pool, commands.commands()).empty());
    run(pool, commands.createAuthoredCommand(original, yes));
    EXPECT_ANY_THROW(run(pool, commands.createAuthoredCommand(original, yes))); // same id

    CommandDefinition edited = original;
    edited.script = "return \"hello\"";
    edited.revision = UUID::random();
    EXPECT_ANY_THROW(run(pool, commands.updateAuthoredCommand(edited, UUID::random(), yes)));
    run(pool, commands.updateAuthoredCommand(edited, original.revision, yes));
    EXPECT_EQ(run(pool, commands.command(original.id))->script, "return \"hello\"");
    EXPECT_ANY_THROW(run(pool, commands.deleteAuthoredCommand(original.id, original.revision, yes)));
    EXPECT_ANY_THROW(run(pool, commands.deleteAuthoredCommand(original.id, edited.revision, no)));
    run(pool, commands.deleteAuthoredCommand(original.id, edited.revision, yes));
    EXPECT_TRUE(run(pool, commands.commands()).empty());
    EXPECT_EQ(asked, 5);
}

} // namespace
} // namespace vell::testing
