// The command tools' catalogue and how their "definition" argument is read.

#include "VellCore/Commands/CommandAuthoringError.hpp"
#include "VellCore/Commands/CommandDefinition.hpp"
#include "VellMCPServer/Tools/CommandMCPTools.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vell::mcp {
namespace {

using nlohmann::json;

json toolNamed(const std::string& name) {
    for (const auto& tool : CommandMCPTools::tools())
        if (tool["name"] == name)
            return tool;
    ADD_FAILURE() << "no tool " << name;
    return {};
}

TEST(CommandMCPToolsCatalogueTest, NineToolsInOperationOrderWithTheirSchemasAndHints) {
    struct Row {
        std::string name;
        std::vector<std::string> properties, required;
        bool readOnly, destructive, idempotent, openWorld;
    };
    const std::vector<Row> rows = {
        {"list_commands", {"offset"}, {}, true, false, true, false},
        {"get_command", {"command_id"}, {"command_id"}, true, false, true, false},
        {"validate_command", {"definition"}, {"definition"}, true, false, true, false},
        {"create_command", {"definition"}, {"definition"}, false, false, false, false},
        {"update_command",
         {"command_id", "definition", "expected_revision"},
         {"command_id", "expected_revision", "definition"},
         false,
         true,
         false,
         false},
        {"delete_command",
         {"command_id", "expected_revision"},
         {"command_id", "expected_revision"},
         false,
         true,
         false,
         false},
        {"test_command",
         {"arguments", "command_id", "expected_revision", "query"},
         {"command_id", "expected_revision"},
         false,
         true,
         false,
         true},
        {"search_command_runs",
         {"command_id", "offset", "query", "status"},
         {},
         true,
         false,
         true,
         false},
        {"get_command_run", {"run_id"}, {"run_id"}, true, false, true, false},
    };
    const json& tools = CommandMCPTools::tools();
    ASSERT_EQ(tools.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const json& tool = tools[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tool["name"], row.name);
        EXPECT_FALSE(tool.contains("title"));
        std::vector<std::string> properties;
        for (const auto& [key, value] : tool["inputSchema"]["properties"].items())
            properties.push_back(key);
        EXPECT_EQ(properties, row.properties);
        EXPECT_EQ(tool["inputSchema"]["required"], json(row.required));
        EXPECT_EQ(tool["inputSchema"]["additionalProperties"], false);
        EXPECT_EQ(tool["outputSchema"], CommandMCPTools::resultSchema());
        EXPECT_EQ(tool["annotations"], json({{"readOnlyHint", row.readOnly},
                                             {"destructiveHint", row.destructive},
                                             {"idempotentHint", row.idempotent},
                                             {"openWorldHint", row.openWorld}}));
        EXPECT_EQ(CommandMCPTools::operationName(row.name), CommandMCPTools::operations()[i]);
    }
    const json test = toolNamed("test_command")["inputSchema"]["properties"]["query"];
    EXPECT_EQ(test["maxLength"], 32768);
    EXPECT_EQ(test["default"], "");
    EXPECT_EQ(toolNamed("search_command_runs")["inputSchema"]["properties"]["query"],
              json({{"type", "string"}, {"maxLength", 500}}));

    const json& output = CommandMCPTools::resultSchema()["properties"];
    EXPECT_TRUE(output.contains("deletedID"));
    EXPECT_FALSE(output.contains("noteSummary"));
    std::vector<std::string> commandKeys;
    for (const auto& [key, value] : output["command"]["properties"].items())
        commandKeys.push_back(key);
    EXPECT_EQ(commandKeys,
              (std::vector<std::string>{"additionalTriggerPhrases", "id", "isEnabled", "revision",
                                        "script", "triggerPhrase", "updatedAt"}));
}

std::string refusal(const json& definition) {
    try {
        CommandMCPTools::parseDefinition(definition);
    } catch (const CommandAuthoringError& error) {
        EXPECT_EQ(error.code(), "invalid_arguments");
        return error.message();
    }
    return {};
}

TEST(CommandDefinitionArgumentTest, TheSimpleFormBecomesAQueryInputCommand) {
    const CommandDefinition echo =
        CommandMCPTools::parseDefinition({{"triggerPhrase", "Echo"}, {"script", "return 1"}});
    EXPECT_EQ(echo.name, "Echo");
    EXPECT_TRUE(echo.aliases.empty());
    EXPECT_TRUE(echo.usesQueryInput);
    EXPECT_EQ(echo.description, "");
    EXPECT_TRUE(echo.parameters.empty());
    EXPECT_EQ(echo.script, "return 1");
    EXPECT_TRUE(echo.isEnabled);
    EXPECT_NE(echo.id, UUID());
    const CommandDefinition other =
        CommandMCPTools::parseDefinition({{"triggerPhrase", "Echo"}, {"script", "return 1"}});
    EXPECT_NE(other.id, echo.id);
    EXPECT_NE(other.revision, echo.revision);

    const json twelve = json(std::vector<std::string>(12, "again"));
    const CommandDefinition full =
        CommandMCPTools::parseDefinition({{"triggerPhrase", "Echo"},
                                          {"script", "s"},
                                          {"isEnabled", false},
                                          {"additionalTriggerPhrases", twelve}});
    EXPECT_EQ(full.aliases.size(), 12u);
    EXPECT_FALSE(full.isEnabled);
}

TEST(CommandDefinitionArgumentTest, TheLegacyFormKeepsItsParametersFilledIn) {
    const CommandDefinition legacy = CommandMCPTools::parseDefinition(
        {{"name", "Greet"},
         {"description", "says hi"},
         {"script", "on runCommand(params)"},
         {"aliases", {"hello"}},
         {"parameters",
          {{{"name", "who"}}, {{"name", "n"}, {"kind", "integer"}, {"required", false}}}}});
    EXPECT_FALSE(legacy.usesQueryInput);
    EXPECT_EQ(legacy.aliases, std::vector<std::string>{"hello"});
    ASSERT_EQ(legacy.parameters.size(), 2u);
    EXPECT_EQ(legacy.parameters[0].name, "who");
    EXPECT_EQ(legacy.parameters[0].kind, CommandParameter::Kind::text);
    EXPECT_TRUE(legacy.parameters[0].required);
    EXPECT_TRUE(legacy.parameters[0].choices.empty());
    EXPECT_EQ(legacy.parameters[0].description, "");
    EXPECT_NE(legacy.parameters[0].id, legacy.parameters[1].id);
    EXPECT_EQ(legacy.parameters[1].kind, CommandParameter::Kind::integer);
    EXPECT_FALSE(legacy.parameters[1].required);
}

TEST(CommandDefinitionArgumentTest, EachBrokenRuleHasItsMessage) {
    const json base = {{"name", "n"}, {"description", "d"}, {"script", "s"}};
    const auto legacyWith = [&](const std::string& key, json value) {
        json definition = base;
        definition[key] = std::move(value);
        return definition;
    };
    const auto without = [&](const std::string& key) {
        json definition = base;
        definition.erase(key);
        return definition;
    };
    const json thirteen = json(std::vector<std::string>(13, "x"));
    const json seventeen = json(std::vector<json>(17, {{"name", "p"}}));
    const std::pair<json, std::string> rows[] = {
        {json::array(), "definition must be an object."},
        {"text", "definition must be an object."},
        {{{"triggerPhrase", "Echo"}, {"script", "s"}, {"name", "x"}},
         "Unknown field definition.name."},
        {{{"triggerPhrase", "Echo"}}, "triggerPhrase and script must be text."},
        {{{"triggerPhrase", 3}, {"script", "s"}}, "triggerPhrase and script must be text."},
        {{{"triggerPhrase", "E"}, {"script", "s"}, {"isEnabled", "yes"}},
         "isEnabled must be true or false."},
        {{{"triggerPhrase", "E"}, {"script", "s"}, {"additionalTriggerPhrases", thirteen}},
         "Use up to 12 additional trigger phrases."},
        {{{"triggerPhrase", "E"}, {"script", "s"}, {"additionalTriggerPhrases", {"a", 1}}},
         "Use up to 12 additional trigger phrases."},
        {legacyWith("foo", 1), "Unknown field definition.foo."},
        {without("description"), "definition.description must be text."},
        {without("name"), "definition.name must be text."},
        {legacyWith("script", 5), "definition.script must be text."},
        {legacyWith("parameters", seventeen), "parameters must be an array of at most 16 inputs."},
        {legacyWith("parameters", {{"name", "x"}}),
         "parameters must be an array of at most 16 inputs."},
        {legacyWith("parameters", {1}), "parameters[0] must be an object."},
        {legacyWith("parameters", {{{"label", "x"}}}),
         "parameters[0] has a missing name or an invalid field type."},
        {legacyWith("parameters", {{{"name", "x"}, {"kind", "date"}}}),
         "parameters[0] has a missing name or an invalid field type."},
        {legacyWith("parameters", {{{"name", "x"}, {"id", "abc"}}}),
         "parameters[0] has a missing name or an invalid field type."},
        {legacyWith("parameters", {{{"name", "a"}}, {{"name", "b"}}, {{"name", "c"}, {"foo", 1}}}),
         "Unknown field parameters[2].foo."},
        {legacyWith("isEnabled", 1), "isEnabled must be a boolean."},
        {legacyWith("aliases", thirteen),
         "aliases must contain up to 12 additional trigger phrases."},
    };
    for (const auto& [definition, message] : rows)
        EXPECT_EQ(refusal(definition), message) << definition;
}

} // namespace
} // namespace vell::mcp
