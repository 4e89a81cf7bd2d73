#include "CommandTestSupport.hpp"
#include "VellMLXLanguage/Commands/CommandPlainTextReply.hpp"
#include "VellMLXLanguage/Commands/CommandToolSchema.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vell {
namespace {

using testing::command;
using testing::input;
using Kind = CommandParameter::Kind;

TEST(CommandToolSchema, EnabledCommandsSortedStablyByToolName) {
    const std::vector<CommandDefinition> commands = {command("Open Mail"), command("archive"),
                                                     command("zip it", {}, false),
                                                     command("9 lives"), command("Archive!")};
    const auto tools = CommandToolSchema::tools(commands);
    std::vector<std::string> names;
    std::vector<std::string> descriptions;
    for (const auto& tool : tools) {
        EXPECT_EQ(tool["type"], "function");
        names.push_back(tool["function"]["name"]);
        descriptions.push_back(tool["function"]["description"]);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"archive", "archive", "invalid_command", "open_mail"}));
    EXPECT_EQ(descriptions,
              (std::vector<std::string>{"archive: Does archive", "Archive!: Does Archive!",
                                        "9 lives: Does 9 lives", "Open Mail: Does Open Mail"}));
    EXPECT_TRUE(CommandToolSchema::tools({}).empty());
}

TEST(CommandToolSchema, InputsBecomeSchemaProperties) {
    auto count = input("count", Kind::integer, true);
    count.minimum = 1;
    count.maximum = 10;
    count.defaultValue = CommandValue::number(5);
    auto folder = input("folder", Kind::text, true);
    folder.label = "  Mail folder ";
    folder.choices = {"Inbox", "Sent"};
    auto urgent = input("urgent", Kind::boolean);
    urgent.defaultValue = CommandValue::boolean(false);
    auto ratio = input("ratio", Kind::number);
    const auto tools =
        CommandToolSchema::tools({command("open mail", {count, folder, urgent, ratio})});
    ASSERT_EQ(tools.size(), 1u);
    const auto expected = nlohmann::json::parse(R"({
      "type": "function",
      "function": {
        "name": "open_mail",
        "description": "open mail: Does open mail",
        "parameters": {
          "type": "object",
          "additionalProperties": false,
          "required": ["folder"],
          "properties": {
            "count": {"type": "integer", "description": "count: the count",
                      "minimum": 1.0, "maximum": 10.0, "default": 5.0},
            "folder": {"type": "string", "description": "Mail folder: the folder",
                       "enum": ["Inbox", "Sent"]},
            "urgent": {"type": "boolean", "description": "urgent: the urgent", "default": false},
            "ratio": {"type": "number", "description": "ratio: the ratio"}
          }
        }
      }
    })");
    EXPECT_EQ(tools[0], expected);
    EXPECT_TRUE(
        tools[0]["function"]["parameters"]["properties"]["count"]["minimum"].is_number_float());
}

TEST(CommandPlainTextReply, AcceptsOnlyShortPlainQuestions) {
    const std::string question(599, 'a');
    const struct {
        std::string answer;
        std::optional<std::string> reply;
    } cases[] = {
        {"  Which folder should I open?\n", "Which folder should I open?"},
        {"open_mail(folder=\"Inbox\")", std::nullopt},
        {"open_mail  (folder)", std::nullopt},
        {"Open (now)?", std::nullopt},
        {"Open it now (please)?", "Open it now (please)?"},
        {"[open_mail()]", std::nullopt},
        {"{\"name\": 1}", std::nullopt},
        {"Done </think> ok", std::nullopt},
        {"Use <|tool_call_start|>", std::nullopt},
        {"```x```", std::nullopt},
        {" \n\t ", std::nullopt},
        {question + "?", question + "?"},
        {question + "??", std::nullopt},
        {"Was ist das? \u00e9\u0301", "Was ist das? \u00e9\u0301"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandPlainTextReply::parse(c.answer), c.reply) << c.answer;
    }
}

} // namespace
} // namespace vell
