#include "VellAutomation/Catalog/BuiltInCommandScripts.hpp"
#include "VellAutomation/Catalog/DefaultCommandCatalog.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

namespace catalog = DefaultCommandCatalog;
using Kind = CommandParameter::Kind;

const CommandDefinition& named(const std::vector<CommandDefinition>& list, std::string_view name) {
    for (const auto& definition : list) {
        if (definition.name == name) {
            return definition;
        }
    }
    throw std::runtime_error("no such command");
}

TEST(DefaultCommandCatalogTest, RegularBuiltIns) {
    const auto first = catalog::commands();
    const struct {
        const char* id;
        const char* name;
        bool enabled;
        std::vector<std::string> inputs;
    } expected[] = {
        {"DA7C252D-2950-4F34-989C-1E28B17B66ED", "Open App", true, {"app_name"}},
        {"81F30728-54B0-4D7F-8ACE-A55862FE41B6", "Search Web", true, {"query", "engine"}},
        {"4A3FF7E9-D653-4405-B6C5-AA3B252E12CE", "Ask ChatGPT App", false, {"prompt", "mode"}},
        {"027BBB50-B7F4-4C2B-88FD-10FB04976F92", "Ask Claude App", false, {"prompt", "mode"}},
    };
    ASSERT_EQ(first.size(), std::size(expected));
    for (std::size_t i = 0; i < first.size(); ++i) {
        const auto& command = first[i];
        EXPECT_EQ(command.id.uuidString(), expected[i].id);
        EXPECT_EQ(command.name, expected[i].name);
        EXPECT_EQ(command.isEnabled, expected[i].enabled);
        EXPECT_FALSE(command.usesQueryInput);
        EXPECT_TRUE(command.aliases.empty());
        std::vector<std::string> names;
        for (const auto& input : command.parameters) {
            names.push_back(input.name);
            EXPECT_EQ(input.kind, Kind::text);
        }
        EXPECT_EQ(names, expected[i].inputs);
        EXPECT_NO_THROW(command.validate()) << command.name;
        EXPECT_NE(command.script.find("on runCommand(params)"), std::string::npos);
    }
    const auto& mode = named(first, "Ask Claude App").parameters[1];
    EXPECT_EQ(mode.choices, (std::vector<std::string>{"Claude", "Cowork", "Code"}));
    EXPECT_EQ(mode.defaultValue, CommandValue::string("Claude"));
    EXPECT_TRUE(mode.required);
    const auto& engine = named(first, "Search Web").parameters[1];
    EXPECT_FALSE(engine.required);
    EXPECT_TRUE(engine.choices.empty());
    EXPECT_EQ(engine.defaultValue, CommandValue::string("Google"));

    // Every read is fresh: the same identities and texts, new revisions and input identities.
    const auto second = catalog::commands();
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].id, first[i].id);
        EXPECT_EQ(second[i].script, first[i].script);
        EXPECT_NE(second[i].revision, first[i].revision);
        EXPECT_NE(second[i].parameters[0].id, first[i].parameters[0].id);
    }
}

TEST(DefaultCommandCatalogTest, LauncherCommandsTakeTheQuery) {
    const auto commands = catalog::launcherCommands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].name, "Ask Claude");
    EXPECT_EQ(commands[1].name, "Ask ChatGPT");
    EXPECT_EQ(commands[2].id.uuidString(), "94D8F55A-A695-4301-B879-1DB9EF200003");
    EXPECT_EQ(commands[2].aliases, (std::vector<std::string>{"Go to website", "Visit website"}));
    for (const auto& command : commands) {
        EXPECT_TRUE(command.usesQueryInput);
        EXPECT_TRUE(command.parameters.empty());
        EXPECT_NO_THROW(command.validate()) << command.name;
        EXPECT_NE(command.script.find("on runCommand(query)"), std::string::npos);
        EXPECT_EQ(command.script.find("argumentValue(params"), std::string::npos) << command.name;
    }
    EXPECT_EQ(commands[0].script, catalog::launcherForm(AssistantCommandScript::claude()));
    // The template's names are all filled in.
    for (const auto* script :
         {&AssistantCommandScript::claude(), &AssistantCommandScript::chatGPT()}) {
        for (const char* name : {"APP_NAME", "DEFAULT_MODE", "FOCUS_ACTION"}) {
            EXPECT_EQ(script->find(name), std::string::npos) << name;
        }
    }
    EXPECT_NE(AssistantCommandScript::claude().find("Claude is not in front"), std::string::npos);
    EXPECT_EQ(catalog::retiredCommandIDs().size(), 4u);
}

TEST(DefaultCommandCatalogTest, UpgradingStoredLauncherCommands) {
    const CommandDefinition current = named(catalog::launcherCommands(), "Ask Claude");
    const CommandParameter prompt{.id = UUID::random(),
                                  .name = "prompt",
                                  .label = "Prompt",
                                  .description = "",
                                  .kind = Kind::text,
                                  .required = true,
                                  .choices = {},
                                  .minimum = std::nullopt,
                                  .maximum = std::nullopt,
                                  .defaultValue = std::nullopt};
    // The earlier form: the prompt as a declared input, run through the wrapper's dictionary.
    CommandDefinition earlier = current;
    earlier.usesQueryInput = false;
    earlier.parameters = {prompt};
    earlier.script = AssistantCommandScript::claude();
    earlier.description = "My own words.";

    auto secondInput = earlier;
    auto other = prompt;
    other.name = "other";
    secondInput.parameters.push_back(other);
    auto edited = earlier;
    edited.script += "\n-- mine";
    auto editedQuery = current;
    editedQuery.script += "\n-- mine";
    auto optionalPrompt = earlier;
    optionalPrompt.parameters[0].required = false;
    auto notLauncher = earlier;
    notLauncher.id = UUID::random();

    const struct {
        CommandDefinition stored;
        bool upgraded;
        const char* why;
    } cases[] = {
        {earlier, true, "the earlier form with the current script"},
        {secondInput, false, "a second input"},
        {edited, false, "an edited script in the earlier form"},
        {editedQuery, false, "an edited query-based script"},
        {current, false, "already current, no known fingerprint"},
        {optionalPrompt, false, "an optional prompt"},
        {notLauncher, false, "not a launcher command"},
    };
    for (const auto& c : cases) {
        const auto result = catalog::upgradingLauncherScript(c.stored);
        EXPECT_EQ(result != c.stored, c.upgraded) << c.why;
        if (c.upgraded) {
            EXPECT_TRUE(result.usesQueryInput);
            EXPECT_TRUE(result.parameters.empty());
            EXPECT_EQ(result.script, current.script);
            EXPECT_NE(result.revision, c.stored.revision);
            EXPECT_EQ(result.name, c.stored.name);
            EXPECT_EQ(result.description, "My own words.");
        }
    }
}

TEST(DefaultCommandCatalogTest, UpgradingStoredBuiltIns) {
    const auto current = named(catalog::commands(), "Open App");
    auto earlierDescription = current;
    earlierDescription.description = "Open an installed Mac app or bring it to the front.";
    auto usersDescription = current;
    usersDescription.description = "Launch things.";
    auto earlierInputHelp = current;
    earlierInputHelp.parameters[0].description =
        "The app name, such as Safari, Claude, or ChatGPT.";
    auto otherCommand = current;
    otherCommand.id = UUID::random();
    auto searchWeb = named(catalog::commands(), "Search Web");
    searchWeb.description = "Search the web when the user asks to find information or search "
                            "results online.";

    const struct {
        CommandDefinition stored;
        CommandDefinition current;
        std::optional<std::string> description;
        std::optional<std::string> inputHelp;
        const char* why;
    } cases[] = {
        {current, current, std::nullopt, std::nullopt, "identical"},
        {earlierDescription, current, current.description, std::nullopt, "earlier description"},
        {usersDescription, current, std::nullopt, std::nullopt, "the user's description"},
        {earlierInputHelp, current, std::nullopt, current.parameters[0].description,
         "earlier input help"},
        {otherCommand, current, std::nullopt, std::nullopt, "another command"},
        {searchWeb, named(catalog::commands(), "Search Web"), "Search the web for information.",
         std::nullopt, "Search Web's earlier description"},
    };
    for (const auto& c : cases) {
        const auto result = catalog::upgradingScript(c.stored, c.current, {});
        const bool changed = c.description || c.inputHelp;
        ASSERT_EQ(result.has_value(), changed) << c.why;
        if (!changed) {
            continue;
        }
        EXPECT_NE(result->revision, c.stored.revision) << c.why;
        EXPECT_EQ(result->script, c.stored.script) << c.why;
        if (c.description) {
            EXPECT_EQ(result->description, *c.description) << c.why;
        }
        if (c.inputHelp) {
            EXPECT_EQ(result->parameters[0].description, *c.inputHelp) << c.why;
        }
    }
    EXPECT_EQ(catalog::hash(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

} // namespace
} // namespace vell
