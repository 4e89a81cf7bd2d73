#include "CommandTestSupport.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellMLXLanguage/Commands/LiquidCommandAdapter.hpp"
#include "VellMLXLanguage/Commands/MiniCPMCommandAdapter.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <variant>

namespace vell {
namespace {

using testing::command;
using testing::input;
using Kind = CommandParameter::Kind;

using Parse = std::function<CommandRoute(std::string_view, bool, const std::string&,
                                         const std::vector<CommandDefinition>&)>;

// What a parse gave, in a form a table can state: the error message, the clarification text,
// or per invocation its tool name and arguments.
struct Call {
    std::string tool;
    CommandArguments arguments;
    friend bool operator==(const Call&, const Call&) = default;
};
using Outcome = std::variant<std::string, CommandClarification, std::vector<Call>>;

// Tables compare descriptions so that a failure prints both sides.
std::string describe(const Outcome& outcome) {
    std::ostringstream out;
    if (const auto* message = std::get_if<std::string>(&outcome)) {
        out << "error " << *message;
        return out.str();
    }
    if (const auto* question = std::get_if<CommandClarification>(&outcome)) {
        out << "question " << question->text << " | " << question->assistantResponse;
        return out.str();
    }
    for (const auto& call : std::get<std::vector<Call>>(outcome)) {
        out << call.tool << "(";
        for (const auto& [key, value] : call.arguments) {
            out << key << "=" << value.display() << " ";
        }
        out << ") ";
    }
    return out.str();
}

std::vector<CommandDefinition> catalog() {
    auto count = input("count", Kind::integer);
    auto folder = input("folder", Kind::text);
    auto urgent = input("urgent", Kind::boolean);
    auto ratio = input("ratio", Kind::number);
    return {command("Open Mail", {folder, count, urgent, ratio}),
            command("archive", {}, false),
            command("Archive!"),
            command("play", {}, false),
            command("twin"),
            command("Twin!"),
            command("stop")};
}

Outcome outcome(const Parse& parse, std::string_view raw, bool completed = true) {
    try {
        const auto route = parse(raw, completed, "the request", catalog());
        if (const auto* question = route.clarificationValue()) {
            return *question;
        }
        std::vector<CommandInvocation> invocations;
        if (const auto* single = route.invocationValue()) {
            invocations.push_back(*single);
        } else {
            invocations = *route.choicesValue();
        }
        std::vector<Call> calls;
        for (const auto& invocation : invocations) {
            EXPECT_EQ(invocation.transcript, "the request");
            EXPECT_EQ(invocation.assistantResponse, std::string(raw));
            EXPECT_TRUE(invocation.command.isEnabled);
            calls.push_back({invocation.command.toolName(), invocation.arguments});
        }
        return calls;
    } catch (const CommandError& error) {
        return error.message();
    }
}

CommandValue text(std::string value) {
    return CommandValue::string(std::move(value));
}
CommandValue number(double value) {
    return CommandValue::number(value);
}
CommandValue boolean(bool value) {
    return CommandValue::boolean(value);
}
std::vector<Call> calls(std::vector<Call> list) {
    return list;
}
CommandClarification question(std::string text, std::string raw) {
    return {std::move(text), std::move(raw)};
}

const std::string notValid = "The command response was not valid.";
const std::string incomplete = "The command response was incomplete.";
const std::string noMatch = "The response did not match a saved command.";

TEST(CommandAdapters, SystemPrompts) {
    EXPECT_EQ(LiquidCommandAdapter::systemPrompt.size(), 328u);
    EXPECT_EQ(MiniCPMCommandAdapter::systemPrompt.size(), 344u);
    EXPECT_TRUE(MiniCPMCommandAdapter::systemPrompt.starts_with("<tool_def_sep>\n\nYou route"));
    EXPECT_TRUE(LiquidCommandAdapter::systemPrompt.ends_with("general-knowledge answers."));
}

struct Case {
    std::string raw;
    Outcome expected;
    bool completed = true;
};

TEST(MiniCPMCommandAdapter, Answers) {
    const std::string thinking = "<think>Mail?</think>\n";
    const Case cases[] = {
        {"<function name=\"open_mail\"><param name=\"folder\">  In&lt;box </param>"
         "<param name=\"count\"> 3 </param><param name=\"urgent\"> true </param>"
         "<param name=\"ratio\">2.5E-2</param></function>",
         calls({{"open_mail",
                 {{"folder", text("  In<box ")},
                  {"count", number(3)},
                  {"urgent", boolean(true)},
                  {"ratio", number(0.025)}}}})},
        {thinking + "Which folder?", question("Which folder?", thinking + "Which folder?")},
        {"<think>never closed", incomplete},
        {"<think>a</think> <think>b</think>", incomplete},
        {"</think>  ", incomplete},
        {"<function name=\"stop\"></function>",
         std::string("The command could not be understood. Please try again."), false},
        {"<function name=\"stop\"/>", notValid},
        {"<function name=\"stop\"></function>\n<function name=\"stop\"></function>",
         calls({{"stop", {}}})},
        {"<function name=\"stop\"></function><function name=\"archive\"></function>",
         calls({{"stop", {}}, {"archive", {}}})},
        {"<function name=\"play\"></function>", noMatch},
        {"<function name=\"twin\"></function>", calls({{"twin", {}}})},
        {"<function name=\"open_mail\"><param name=\"folder\"/></function>",
         calls({{"open_mail", {{"folder", text("")}}}})},
        {"<function name=\"open_mail\"><param name=\"count\"/></function>",
         std::string("count must be a number.")},
        {"<function name=\"open_mail\"><param name=\"count\">01</param></function>",
         std::string("count must be a number.")},
        {"<function name=\"open_mail\"><param name=\"count\">1e999</param></function>",
         std::string("count must be a number.")},
        {"<function name=\"open_mail\"><param name=\"urgent\">True</param></function>",
         std::string("urgent must be true or false.")},
        {"<function name=\"open_mail\"><param name=\"size\">1</param></function>",
         std::string("The response included an unknown input.")},
        {"<function name=\"open_mail\"><param name=\"folder\"><![CDATA[a<b]]>c</param></function>",
         calls({{"open_mail", {{"folder", text("a<bc")}}}})},
        {"<function name=\"open_mail\"><param name=\"folder\">a</param>"
         "<param name=\"folder\">b</param></function>",
         notValid},
        {"<function name=\"stop\" id=\"1\"></function>", notValid},
        {"<function name=\"stop\"><function name=\"stop\"></function></function>", notValid},
        {"<function name=\"stop\"><!-- c --></function>", notValid},
        {"<function name=\"stop\">text</function>", notValid},
        {"<function name=\"stop\"><param name=\"x\"><b/></param></function>", notValid},
        {"<function name=\"stop\">&xxe;</function>", notValid},
        {"<function name=\"stop\"></function", notValid},
        {"stop()", notValid},
        {std::string(32760, ' ') + "<function name=\"stop\"></function>",
         std::string("The command could not be understood. Please try again.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(outcome(MiniCPMCommandAdapter::parse, c.raw, c.completed)),
                  describe(c.expected))
            << c.raw;
    }
}

TEST(MiniCPMCommandAdapter, ExternalEntitiesAreNeverLoaded) {
    // A document type cannot precede the root the adapter wraps around the answer, so an
    // entity declaration never reaches the reader as one.
    const std::string raw = "<function name=\"stop\"><!DOCTYPE x [<!ENTITY e SYSTEM "
                            "\"file:///etc/passwd\">]><param name=\"x\">&e;</param></function>";
    EXPECT_EQ(describe(outcome(MiniCPMCommandAdapter::parse, raw)), describe(notValid));
}

TEST(LiquidCommandAdapter, Answers) {
    const std::string start = "<think>ok</think><|tool_call_start|>";
    const std::string end = "<|tool_call_end|>";
    const Case cases[] = {
        {start + "[open_mail(folder=\"Inbox\", count=3)]" + end,
         calls({{"open_mail", {{"folder", text("Inbox")}, {"count", number(3)}}}})},
        {start + " [ stop ( ) , stop() ]\n" + end, calls({{"stop", {}}})},
        {start + "[stop(), archive()]" + end, calls({{"stop", {}}, {"archive", {}}})},
        {start + "[open_mail(folder='it\"s\\n', urgent=True, ratio=-0.5)]" + end,
         calls({{"open_mail",
                 {{"folder", text("it\"s\n")},
                  {"urgent", boolean(true)},
                  {"ratio", number(-0.5)}}}})},
        {start + "[open_mail(urgent=false, ratio= 1e3 )]" + end,
         calls({{"open_mail", {{"urgent", boolean(false)}, {"ratio", number(1000)}}}})},
        {start + "[open_mail(folder=\"a\\q\")]" + end, notValid},
        {start + "[open_mail(urgent=TRUE)]" + end, notValid},
        {start + "[open_mail(folder=Inbox)]" + end, notValid},
        {start + "[open_mail(ratio=+1)]" + end, notValid},
        {start + "[open_mail(ratio=.5)]" + end, notValid},
        {start + "[open_mail(ratio=1e999)]" + end, notValid},
        {start + "[open_mail(ratio=1, ratio=2)]" + end, notValid},
        {start + "[open_mail(ratio=1,)]" + end, notValid},
        {start + "[stop()" + end, notValid},
        {start + "[stop()] x" + end, notValid},
        {start + "[st-op()]" + end, notValid},
        {start + "[st\u00e9p()]" + end, notValid},
        {start + "[open_mail(folder=\"unterminated)]" + end, notValid},
        {start + "[twin()]" + end, noMatch},
        {start + "[play()]" + end, noMatch},
        {start + "[archive()]" + end, calls({{"archive", {}}})},
        {start + "[open_mail(size=1)]" + end,
         std::string("The command contains an unknown input.")},
        {"<|tool_call_start|>[stop()]" + end, incomplete},
        {start + "[stop()]" + end, incomplete, false},
        {"<think>hm</think> Which folder?",
         question("Which folder?", "<think>hm</think> Which folder?")},
        {"<think>hm</think> stop()", notValid},
        {"<think>hm</think>[stop()]", notValid},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(outcome(LiquidCommandAdapter::parse, c.raw, c.completed)),
                  describe(c.expected))
            << c.raw;
    }
}

} // namespace
} // namespace vell
