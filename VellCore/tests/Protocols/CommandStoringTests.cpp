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
    // Named so that the listing's name order is the order installed.
    const CommandDefinition open = command("mail", "tell application \"Mail\" to activate");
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

} // namespace
} // namespace vell::testing
