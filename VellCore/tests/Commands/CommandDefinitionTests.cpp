#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Commands/CommandDefinition.hpp"
#include "VellCore/Commands/CommandError.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vell {
namespace {

using testing::failsToDecode;
using testing::roundTrip;
using testing::tree;
using testing::with;
using testing::without;
using K = DecodingError::Kind;
using Kind = CommandParameter::Kind;

UUID uuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *UUID::parse(text);
}

CommandParameter input(std::string name, Kind kind, int id = 0) {
    CommandParameter parameter;
    parameter.id = uuid(100 + id);
    parameter.name = std::move(name);
    parameter.kind = kind;
    return parameter;
}

CommandDefinition declared(std::vector<CommandParameter> parameters = {}) {
    return CommandDefinition{.id = uuid(1),
                             .revision = uuid(2),
                             .name = "Open Safari!",
                             .aliases = {},
                             .usesQueryInput = false,
                             .description = "Opens a page in Safari.",
                             .parameters = std::move(parameters),
                             .script = "on runCommand(url)\nend runCommand",
                             .isEnabled = true,
                             .updatedAt = Date(757382400)};
}

CommandDefinition queryCommand(std::string phrase) {
    auto command = CommandDefinition::launcherScript();
    command.name = std::move(phrase);
    return command;
}

// The message of the CommandError `action` throws, or "" when it throws none.
template <class F> std::string failure(F&& action) {
    try {
        action();
    } catch (const CommandError& error) {
        return error.message();
    }
    return "";
}

TEST(CommandDefinitionTest, ToolNames) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Open Safari!", "open_safari"},      {"Café au lait", "cafe_au_lait"},
        {"ＷＩＤＥ text", "wide_text"},       {"--", std::nullopt},
        {"2 factor", std::nullopt},           {std::string(64, 'a'), std::string(64, 'a')},
        {std::string(65, 'a'), std::nullopt},
    };
    for (const auto& [phrase, expected] : cases) {
        EXPECT_EQ(CommandDefinition::normalizedToolName(phrase), expected) << phrase;
    }
    auto command = declared();
    command.name = "2 factor";
    EXPECT_EQ(command.toolName(), "invalid_command");
    command.name = "  Héllo,   Wörld! 2x ";
    EXPECT_EQ(command.triggerKey(), "hello world 2x");
}

TEST(CommandDefinitionTest, ValidationReportsTheFirstBrokenRule) {
    const auto base = declared();
    struct Case {
        const char* what;
        std::function<void(CommandDefinition&)> change;
        std::string message;
    } cases[] = {
        {"valid", [](auto&) {}, ""},
        {"13 aliases", [](auto& c) { c.aliases.assign(13, "x"); },
         "Use up to 12 additional trigger phrases, each 80 characters or fewer."},
        {"12 aliases", [](auto& c) { c.aliases.assign(12, "x"); }, ""},
        {"blank alias", [](auto& c) { c.aliases = {" \n"}; },
         "Use up to 12 additional trigger phrases, each 80 characters or fewer."},
        {"purpose of spaces", [](auto& c) { c.description = "   "; },
         "Add a trigger phrase, purpose, and script. Use at most 16 inputs."},
        {"empty script", [](auto& c) { c.script = ""; },
         "Add a trigger phrase, purpose, and script. Use at most 16 inputs."},
        {"script of spaces", [](auto& c) { c.script = "   "; }, ""},
        {"script at the limit", [](auto& c) { c.script = std::string(65536, 'x'); }, ""},
        {"script over the limit", [](auto& c) { c.script = std::string(65537, 'x'); },
         "Add a trigger phrase, purpose, and script. Use at most 16 inputs."},
        {"17 inputs",
         [](auto& c) {
             for (int i = 0; i < 17; ++i) {
                 c.parameters.push_back(input("in" + std::to_string(i), Kind::text, i));
             }
         },
         "Add a trigger phrase, purpose, and script. Use at most 16 inputs."},
        {"16 inputs",
         [](auto& c) {
             for (int i = 0; i < 16; ++i) {
                 c.parameters.push_back(input("in" + std::to_string(i), Kind::text, i));
             }
         },
         ""},
        {"no tool name", [](auto& c) { c.name = "2 factor"; },
         "Start the trigger phrase with a letter and use at most 64 letters, numbers, or spaces."},
        {"long tool name",
         [](auto& c) { c.name = std::string(35, 'a') + " " + std::string(35, 'b'); },
         "Start the trigger phrase with a letter and use at most 64 letters, numbers, or spaces."},
        {"reserved", [](auto& c) { c.name = "Ask clarification!"; },
         "This trigger phrase is reserved. Choose another phrase."},
        {"same id",
         [](auto& c) {
             c.parameters = {input("a", Kind::text, 1), input("b", Kind::text, 1)};
         },
         "Each input must have its own identity."},
        {"same name",
         [](auto& c) {
             c.parameters = {input("a", Kind::text, 1), input("a", Kind::text, 2)};
         },
         "Input names must be unique."},
        {"names differing in case",
         [](auto& c) {
             c.parameters = {input("City", Kind::text, 1), input("city", Kind::text, 2)};
         },
         ""},
        {"bad input name", [](auto& c) { c.parameters = {input("1st", Kind::text)}; },
         "Use a short input name with letters, numbers, or underscores and valid limits."},
        {"inverted bounds",
         [](auto& c) {
             auto n = input("n", Kind::number);
             n.minimum = 2;
             n.maximum = 1;
             c.parameters = {n};
         },
         "Use a short input name with letters, numbers, or underscores and valid limits."},
        {"choices on a number",
         [](auto& c) {
             auto n = input("n", Kind::number);
             n.choices = {"1"};
             c.parameters = {n};
         },
         "Allowed choices apply only to text inputs: n."},
        {"bounds on text",
         [](auto& c) {
             auto t = input("t", Kind::text);
             t.minimum = 1;
             c.parameters = {t};
         },
         "Minimum and maximum apply only to numeric inputs: t."},
        {"repeated choice",
         [](auto& c) {
             auto t = input("t", Kind::text);
             t.choices = {"a", "a"};
             c.parameters = {t};
         },
         "Allowed choices must be unique: t."},
        {"blank choice on a required input",
         [](auto& c) {
             auto t = input("t", Kind::text);
             t.required = true;
             t.choices = {"a", " "};
             c.parameters = {t};
         },
         "Choose a valid value for t."},
        {"no whole number in range",
         [](auto& c) {
             auto i = input("i", Kind::integer);
             i.minimum = 1.5;
             i.maximum = 1.7;
             c.parameters = {i};
         },
         "The range must allow a whole number: i."},
        {"whole number at the bound",
         [](auto& c) {
             auto i = input("i", Kind::integer);
             i.minimum = 1.5;
             i.maximum = 2;
             c.parameters = {i};
         },
         ""},
        {"default of the wrong type",
         [](auto& c) {
             auto b = input("b", Kind::boolean);
             b.defaultValue = CommandValue::string("yes");
             c.parameters = {b};
         },
         "b has the wrong type."},
    };
    for (const auto& c : cases) {
        auto command = base;
        c.change(command);
        EXPECT_EQ(failure([&] { command.validate(); }), c.message) << c.what;
    }
}

TEST(CommandDefinitionTest, QueryInputCommandsFollowTheirOwnRule) {
    const std::string message =
        "Add a trigger phrase of at most 80 characters and an AppleScript of at most 64 KB.";
    EXPECT_EQ(failure([] { CommandDefinition::launcherScript().validate(); }), message);
    EXPECT_EQ(CommandDefinition::launcherScript().script.size(), 50u);
    const std::pair<std::string, std::string> cases[] = {
        {"2 factor", ""},
        {"Ask clarification!", ""},
        {std::string(80, 'x'), ""},
        {std::string(81, 'x'), message},
        {"!!", message},
    };
    for (const auto& [phrase, expected] : cases) {
        EXPECT_EQ(failure([&] { queryCommand(phrase).validate(); }), expected) << phrase;
    }
    auto withInputs = queryCommand("search");
    withInputs.parameters = {input("a", Kind::text)};
    EXPECT_EQ(failure([&] { withInputs.validate(); }), message);
}

TEST(CommandParameterTest, ValueChecks) {
    auto text = input("city", Kind::text);
    text.required = true;
    auto optionalChoice = input("size", Kind::text);
    optionalChoice.choices = {"S", "M"};
    auto integer = input("count", Kind::integer);
    integer.minimum = 1;
    integer.maximum = 10;
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const CommandParameter& parameter;
        CommandValue value;
        std::string message;
    } cases[] = {
        {text, CommandValue::string(std::string(8192, 'a')), ""},
        {text, CommandValue::string(std::string(8193, 'a')), "Choose a valid value for city."},
        {text, CommandValue::string("   "), "Choose a valid value for city."},
        {text, CommandValue::number(1), "city has the wrong type."},
        {optionalChoice, CommandValue::string(""), "Choose a valid value for size."},
        {optionalChoice, CommandValue::string("s"), "Choose a valid value for size."},
        {optionalChoice, CommandValue::string("M"), ""},
        {integer, CommandValue::number(2), ""},
        {integer, CommandValue::number(10), ""},
        {integer, CommandValue::number(2.5), "count is outside its allowed range."},
        {integer, CommandValue::number(11), "count is outside its allowed range."},
        {integer, CommandValue::number(inf), "count is outside its allowed range."},
        {integer, CommandValue::boolean(true), "count has the wrong type."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure([&] { c.parameter.validate(c.value); }), c.message) << c.value.display();
    }

    auto labelled = input("city", Kind::text);
    EXPECT_EQ(labelled.displayName(), "city");
    labelled.label = "  ";
    EXPECT_EQ(labelled.displayName(), "city");
    labelled.label = " Town ";
    EXPECT_EQ(labelled.displayName(), "Town");

    EXPECT_EQ(CommandValue::number(3).display(), "3");
    EXPECT_EQ(CommandValue::number(-2).display(), "-2");
    EXPECT_EQ(CommandValue::number(2.5).display(), "2.5");
    EXPECT_EQ(CommandValue::boolean(true).display(), "true");
}

TEST(CommandDefinitionTest, ResolvedArguments) {
    auto city = input("City", Kind::text, 1);
    city.required = true;
    auto units = input("units", Kind::text, 2);
    units.defaultValue = CommandValue::string("metric");
    auto days = input("days", Kind::integer, 3);
    const auto command = declared({city, units, days});

    const auto resolved = command.resolvedArguments({{"City", CommandValue::string("Oslo")}});
    EXPECT_EQ(resolved, (CommandArguments{{"City", CommandValue::string("Oslo")},
                                          {"units", CommandValue::string("metric")}}));

    EXPECT_EQ(failure([&] {
                  command.resolvedArguments({{"city", CommandValue::string("x")}});
              }),
              "The command contains an unknown input.");
    EXPECT_EQ(failure([&] { command.resolvedArguments({}); }), "Please provide City.");
    EXPECT_EQ(failure([&] {
                  command.resolvedArguments({{"City", CommandValue::string("Oslo")},
                                             {"days", CommandValue::number(1.5)}});
              }),
              "days is outside its allowed range.");

    auto disabled = command;
    disabled.isEnabled = false;
    EXPECT_EQ(failure([&] { disabled.resolvedArguments({}); }), "This command is disabled.");
    disabled.description = "";
    EXPECT_EQ(failure([&] { disabled.resolvedArguments({}); }),
              "Add a trigger phrase, purpose, and script. Use at most 16 inputs.");

    const auto query = queryCommand("search");
    EXPECT_EQ(query.resolvedArguments({}), (CommandArguments{{"query", CommandValue::string("")}}));
    const std::string longText(100000, 'q');
    EXPECT_EQ(query.resolvedArguments({{"query", CommandValue::string(longText)}}).at("query"),
              CommandValue::string(longText));
    EXPECT_EQ(failure([&] {
                  query.resolvedArguments({{"q", CommandValue::string("x")}});
              }),
              "Scripts accept one text value in query.");
    EXPECT_EQ(failure([&] {
                  query.resolvedArguments({{"query", CommandValue::number(1)}});
              }),
              "The query must be text.");
}

TEST(CommandDefinitionTest, LauncherTextInput) {
    auto text = input("text", Kind::text, 1);
    auto other = input("other", Kind::text, 2);
    auto number = input("n", Kind::number, 3);
    number.required = true;
    auto choice = input("choice", Kind::text, 4);
    choice.choices = {"a"};

    EXPECT_EQ(declared({text, other}).launcherTextInput(), std::nullopt);
    EXPECT_EQ(declared({text, number}).launcherTextInput(), std::nullopt);
    number.defaultValue = CommandValue::number(1);
    EXPECT_EQ(declared({text, number}).launcherTextInput(), text);
    EXPECT_EQ(declared({choice}).launcherTextInput(), std::nullopt);
    EXPECT_EQ(queryCommand("search").launcherTextInput(), CommandParameter::queryInput());
}

TEST(CommandDefinitionTest, JSONForms) {
    auto limited = input("count", Kind::integer);
    limited.label = "Count";
    limited.minimum = 1;
    limited.defaultValue = CommandValue::number(2);
    const auto command = declared({limited, input("flag", Kind::boolean, 1)});
    EXPECT_EQ(roundTrip(command), command);
    EXPECT_EQ(tree(command).size(), 10u);
    EXPECT_EQ(tree(command)["aliases"], nlohmann::json::array());
    EXPECT_EQ(tree(command)["id"], "00000000-0000-4000-8000-000000000001");
    EXPECT_FALSE(tree(command)["parameters"][1].contains("label"));

    auto old = tree(command);
    old.erase("aliases");
    old.erase("usesQueryInput");
    EXPECT_EQ(decodeJSON<CommandDefinition>(old.dump()), command);
    EXPECT_EQ(decodeJSON<CommandDefinition>(with(
                  nlohmann::json::parse(with(old, "aliases", nullptr)), "usesQueryInput", nullptr)),
              command);
    EXPECT_TRUE(failsToDecode<CommandDefinition>(without(tree(command), "script"), K::keyNotFound));

    const auto parameter = tree(limited);
    EXPECT_TRUE(failsToDecode<CommandParameter>(without(parameter, "choices"), K::keyNotFound));
    EXPECT_TRUE(failsToDecode<CommandParameter>(without(parameter, "required"), K::keyNotFound));
    EXPECT_TRUE(failsToDecode<CommandParameter>(with(parameter, "kind", "Text"), K::dataCorrupted));
    EXPECT_TRUE(
        failsToDecode<CommandParameter>(with(parameter, "defaultValue", {1}), K::typeMismatch));

    EXPECT_EQ(decodeJSON<CommandValue>("1"), CommandValue::number(1));
    EXPECT_EQ(decodeJSON<CommandValue>("true"), CommandValue::boolean(true));
    EXPECT_EQ(decodeJSON<CommandValue>(R"("1")"), CommandValue::string("1"));
    EXPECT_THROW(decodeJSON<CommandValue>("null"), DecodingError);
    EXPECT_THROW(encodeJSON(CommandValue::number(std::numeric_limits<double>::infinity())),
                 EncodingError);
}

} // namespace
} // namespace vell
