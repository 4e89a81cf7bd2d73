// Command tool calls and summary saves through the helper's server, with the application
// played by the test at the end of the command call.

#include "HelperFixture.hpp"

#include "VellCore/Commands/CommandDefinition.hpp"
#include "VellCore/Commands/CommandSummary.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Notes/NoteSummary.hpp"
#include "VellCore/testing/Waiting.hpp"

namespace vell::mcp::testing {
namespace {

using Operation = CommandAuthoringRequest::Operation;

const std::string commandText = "C0000000-0000-4000-8000-000000000001";
const std::string revisionText = "C0000000-0000-4000-8000-000000000002";

CommandDefinition savedCommand(bool usesQueryInput) {
    CommandDefinition command;
    command.id = *UUID::parse(commandText);
    command.revision = *UUID::parse(revisionText);
    command.name = "Echo";
    command.aliases = {"repeat"};
    command.usesQueryInput = usesQueryInput;
    command.description = "says it back";
    command.script = "on runCommand(query)\n  return query\nend runCommand";
    command.updatedAt = Date(757382400);
    return command;
}

class CommandToolCallsTest : public HelperTest {
protected:
    CommandToolCallsTest() {
        application = [this](CommandAuthoringRequest) { return answer; };
    }
    // The structured content of a command tool result, checked against its text and flag.
    json commandOutput(const json& result, bool isError) {
        EXPECT_EQ(result["isError"], isError) << result.dump();
        EXPECT_EQ(json::parse(result["content"][0]["text"].get<std::string>()),
                  result["structuredContent"]);
        return result["structuredContent"];
    }
    CommandAuthoringResponse answer;
};

TEST_F(CommandToolCallsTest, EachToolSendsOneRequestWithTheFieldsOfItsOperation) {
    const UUID id = *UUID::parse(commandText);
    const UUID revision = *UUID::parse(revisionText);
    struct Row {
        std::string tool;
        json arguments;
        CommandAuthoringRequest request;
    };
    const std::vector<Row> rows = {
        {"list_commands", nullptr, {.operation = Operation::list}},
        {"list_commands", json::object(), {.operation = Operation::list}},
        {"list_commands", {{"offset", 0}}, {.offset = 0, .operation = Operation::list}},
        {"get_command",
         {{"command_id", commandText}},
         {.operation = Operation::get, .commandID = id}},
        {"delete_command",
         {{"command_id", commandText}, {"expected_revision", revisionText}},
         {.operation = Operation::delete_, .commandID = id, .expectedRevision = revision}},
        {"test_command",
         {{"command_id", commandText}, {"expected_revision", revisionText}},
         {.operation = Operation::test, .commandID = id, .expectedRevision = revision}},
        {"test_command",
         {{"command_id", commandText}, {"expected_revision", revisionText}, {"query", ""}},
         {.operation = Operation::test,
          .commandID = id,
          .expectedRevision = revision,
          .arguments = CommandArguments{{"query", CommandValue::string("")}}}},
        {"test_command",
         {{"command_id", commandText},
          {"expected_revision", revisionText},
          {"arguments", {{"n", 2}, {"loud", true}, {"who", "Ann"}}}},
         {.operation = Operation::test,
          .commandID = id,
          .expectedRevision = revision,
          .arguments = CommandArguments{{"n", CommandValue::number(2)},
                                        {"loud", CommandValue::boolean(true)},
                                        {"who", CommandValue::string("Ann")}}}},
        {"search_command_runs",
         {{"query", "mail"}, {"status", "failed"}, {"command_id", commandText}, {"offset", 100}},
         {.offset = 100,
          .query = "mail",
          .status = CommandRun::Status::failed,
          .operation = Operation::searchRuns,
          .commandID = id}},
        {"get_command_run",
         {{"run_id", commandText}},
         {.runID = id, .operation = Operation::getRun}},
    };
    for (const auto& row : rows) {
        sent.clear();
        commandOutput(call(row.tool, row.arguments), false);
        ASSERT_EQ(sent.size(), 1u) << row.tool;
        EXPECT_EQ(sent[0], row.request) << row.tool << " " << row.arguments;
    }

    sent.clear();
    call("create_command", {{"definition", {{"triggerPhrase", "Echo"}, {"script", "s"}}}});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].operation, Operation::create);
    ASSERT_TRUE(sent[0].command);
    EXPECT_EQ(sent[0].command->name, "Echo");
    EXPECT_TRUE(sent[0].command->usesQueryInput);
}

TEST_F(CommandToolCallsTest, RefusedArgumentsAreAnsweredWithoutReachingTheApplication) {
    const json id = commandText;
    const std::pair<std::pair<std::string, json>, std::string> rows[] = {
        {{"list_commands", {{"cursor", "x"}}}, "Unknown field arguments.cursor."},
        {{"update_command", {{"cursor", "x"}}}, "Unknown field arguments.cursor."},
        {{"update_command", json::object()}, "command_id is required."},
        {{"update_command", {{"command_id", id}}}, "expected_revision is required."},
        {{"get_command", {{"command_id", "abc"}}}, "command_id must be a UUID."},
        {{"get_command", {{"command_id", 5}}}, "command_id must be a UUID."},
        {{"delete_command", {{"command_id", id}, {"expected_revision", "r"}}},
         "expected_revision must be a UUID."},
        {{"get_command_run", {{"run_id", "r"}}}, "run_id must be a UUID."},
        {{"list_commands", {{"offset", -1}}}, "offset must be a nonnegative integer."},
        {{"list_commands", {{"offset", 2.5}}}, "offset must be a nonnegative integer."},
        {{"list_commands", {{"offset", "5"}}}, "offset must be a nonnegative integer."},
        {{"search_command_runs", {{"status", "done"}}}, "Invalid run status."},
        {{"search_command_runs", {{"query", std::string(501, 'q')}}},
         "query must be text of at most 500 characters."},
        {{"test_command",
          {{"command_id", id}, {"expected_revision", id}, {"query", std::string(32769, 'q')}}},
         "query must be text of at most 32768 characters."},
        {{"test_command",
          {{"command_id", id},
           {"expected_revision", id},
           {"query", ""},
           {"arguments", json::object()}}},
         "Use query or legacy arguments, not both."},
        {{"test_command",
          {{"command_id", id}, {"expected_revision", id}, {"arguments", {{"n", nullptr}}}}},
         "arguments must contain only text, numbers, or booleans."},
        {{"test_command",
          {{"command_id", id}, {"expected_revision", id}, {"arguments", {{"n", {1}}}}}},
         "arguments must contain only text, numbers, or booleans."},
        {{"create_command", {{"definition", 3}}}, "definition must be an object."},
    };
    for (const auto& [tool, message] : rows) {
        const json output = commandOutput(call(tool.first, tool.second), true);
        EXPECT_EQ(output, json({{"error", {{"code", "invalid_arguments"}, {"message", message}}}}))
            << tool.first << " " << tool.second;
    }
    EXPECT_TRUE(sent.empty());
    // Exactly at the limits.
    commandOutput(call("search_command_runs", {{"query", std::string(500, 'q')}}), false);
    commandOutput(
        call("test_command",
             {{"command_id", id}, {"expected_revision", id}, {"query", std::string(32768, 'q')}}),
        false);
}

TEST_F(CommandToolCallsTest, AnswersAreShownInTheToolsShape) {
    answer = {.command = savedCommand(true)};
    const json simple = commandOutput(call("get_command", {{"command_id", commandText}}), false);
    EXPECT_EQ(simple, json({{"command",
                             {{"id", commandText},
                              {"revision", revisionText},
                              {"triggerPhrase", "Echo"},
                              {"additionalTriggerPhrases", {"repeat"}},
                              {"script", savedCommand(true).script},
                              {"isEnabled", true},
                              {"updatedAt", "2025-01-01T00:00:00Z"}}}}));

    answer = {.command = savedCommand(false)};
    const json legacy = commandOutput(call("get_command", {{"command_id", commandText}}), false);
    for (const char* key : {"name", "aliases", "usesQueryInput", "description", "parameters"})
        EXPECT_TRUE(legacy["command"].contains(key)) << key;

    answer = {.nextOffset = 100,
              .commands = std::vector<CommandSummary>{CommandSummary(savedCommand(true))}};
    EXPECT_EQ(commandOutput(call("list_commands"), false), json({{"commands",
                                                                  {{{"id", commandText},
                                                                    {"revision", revisionText},
                                                                    {"triggerPhrase", "Echo"},
                                                                    {"isEnabled", true}}}},
                                                                 {"nextOffset", 100}}));

    answer = {.output = "done",
              .durationSeconds = 1.5,
              .error = CommandAuthoringError("revision_conflict", "Read it again.")};
    EXPECT_EQ(commandOutput(call("test_command", {{"command_id", commandText},
                                                  {"expected_revision", revisionText}}),
                            true),
              json({{"output", "done"},
                    {"durationSeconds", 1.5},
                    {"error", {{"code", "revision_conflict"}, {"message", "Read it again."}}}}));
}

TEST_F(CommandToolCallsTest, FailuresOfTheRoadToTheApplicationBecomeResults) {
    const std::pair<std::function<CommandAuthoringResponse(CommandAuthoringRequest)>, json> rows[] =
        {
            {[](CommandAuthoringRequest) -> CommandAuthoringResponse {
                 throw CommandAuthoringError("app_not_running",
                                             "Open Vell One to manage commands, then retry.");
             },
             {{"code", "app_not_running"},
              {"message", "Open Vell One to manage commands, then retry."}}},
            {[](CommandAuthoringRequest) -> CommandAuthoringResponse {
                 throw std::runtime_error("broken");
             },
             {{"code", "command_unavailable"},
              {"message",
               "Command authoring failed. Read the current command before retrying a write."}}},
        };
    for (const auto& [road, error] : rows) {
        application = road;
        for (const auto& tool : {"list_commands", "search_command_runs"})
            EXPECT_EQ(commandOutput(call(tool), true), json({{"error", error}})) << tool;
    }
}

class SummaryToolCallTest : public CommandToolCallsTest {
protected:
    static json saveArguments() {
        return {{"note_id", "0A1B2C3D-0000-4000-8000-00000000ABCD"},
                {"expected_summary_revision", "rev-1"},
                {"markdown", "## Summary\r\nShipped \U0001F1E9\U0001F1EA."}};
    }
    static NoteSummaryWriteResult saved(std::optional<NoteSummary> summary) {
        return {.noteID = ArtifactID{*UUID::parse("0A1B2C3D-0000-4000-8000-00000000ABCD")},
                .summaryRevision = "rev-2",
                .summary = std::move(summary)};
    }
};

TEST_F(SummaryToolCallTest, ASaveSendsTheNormalisedSummaryAndReportsWhatWasStored) {
    answer = {.noteSummary =
                  saved(NoteSummary{.markdown = "## Summary\nShipped \U0001F1E9\U0001F1EA.",
                                    .writtenBy = "Claude",
                                    .writtenAt = Date(800000000.0891),
                                    .origin = std::nullopt})};
    const json result = call("save_note_summary", saveArguments());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].operation, Operation::saveNoteSummary);
    ASSERT_TRUE(sent[0].noteSummary);
    EXPECT_EQ(sent[0].noteSummary->markdown, "## Summary\nShipped \U0001F1E9\U0001F1EA.");
    EXPECT_EQ(sent[0].noteSummary->writtenBy, "Claude"); // the client "claude-ai"
    EXPECT_EQ(sent[0].noteSummary->expectedSummaryRevision, "rev-1");
    EXPECT_FALSE(sent[0].command || sent[0].commandID || sent[0].arguments);

    const json saved = output(result);
    EXPECT_EQ(saved, json({{"note_id", "0a1b2c3d-0000-4000-8000-00000000abcd"},
                           {"summary_revision", "rev-2"},
                           {"written_by", "Claude"},
                           {"written_at", "2026-05-09T06:13:20.089Z"},
                           {"characters", 21}}));
    const std::string text = result["content"][0]["text"];
    EXPECT_LT(text.find("\"characters\""), text.find("\"note_id\""));
    EXPECT_LT(text.find("\"written_at\""), text.find("\"written_by\""));
}

TEST_F(SummaryToolCallTest, UnconfirmedOrFailedSavesTellTheAgentWhatToDo) {
    const std::string unconfirmed = "summary_result_unknown: Vell One did not confirm the save. "
                                    "Read the note to see whether the summary was saved.";
    const std::string ended = "summary_result_unknown: The connection ended before a result "
                              "arrived. Read the note to see whether the summary was saved.";
    using Road = std::function<CommandAuthoringResponse(CommandAuthoringRequest)>;
    const auto answering = [](CommandAuthoringResponse response) -> Road {
        return [response](CommandAuthoringRequest) { return response; };
    };
    const auto throwing = [](auto error) -> Road {
        return [error](CommandAuthoringRequest) -> CommandAuthoringResponse { throw error; };
    };
    const std::pair<Road, std::string> rows[] = {
        {throwing(CommandAuthoringError("app_not_running", "x")),
         "app_not_running: Open Vell One to save a summary, then try again."},
        {throwing(CommandAuthoringError("command_result_unknown", "x")), ended},
        {throwing(std::runtime_error("socket")), ended},
        {answering({}), unconfirmed},
        {answering({.noteSummary = saved(std::nullopt)}), unconfirmed},
        {answering(CommandAuthoringResponse::failure(
             CommandAuthoringError("summary_changed", "Another summary was saved."))),
         "summary_changed: Another summary was saved."},
    };
    for (const auto& [road, text] : rows) {
        application = road;
        EXPECT_EQ(failureText(call("save_note_summary", saveArguments())), text);
    }
    sent.clear();
    EXPECT_EQ(failureText(call("save_note_summary", {{"title", "x"}})),
              "invalid_arguments: Unknown argument: title.");
    EXPECT_TRUE(sent.empty());
}

} // namespace
} // namespace vell::mcp::testing

namespace vell::mcp::testing {
namespace {

// A command call the application never answers: it ends only when the tool call is cancelled.
TEST_F(CommandToolCallsTest, ACancelledToolCallStopsWaitingAndIsNotAnswered) {
    std::atomic<bool> waiting{false};
    std::atomic<bool> cancelled{false};
    vell::testing::Signal signal;
    harness = std::make_unique<ServerHarness>();
    harness->server = VellMCPRuntime::makeServer(
        std::make_shared<DeferredReadOnlyNoteStore>(databaseURL()),
        [this] { return gate.isEnabled(); }, "1", [] { return true; },
        [&](CommandAuthoringRequest) -> Task<CommandAuthoringResponse> {
            OneShot<int> ended;
            auto registration = onCancel([&] {
                cancelled = true;
                ended.resolve(0);
            });
            waiting = true;
            signal.notify();
            co_await ended.value();
            checkCancellation();
            co_return CommandAuthoringResponse{};
        },
        client, harness->handlers);
    harness->start();
    harness->initialize();
    harness->server->receive(
        toolCall(41, "test_command",
                 {{"command_id", commandText}, {"expected_revision", revisionText}})
            .dump());
    ASSERT_TRUE(signal.waitUntil([&] { return waiting.load(); }));
    const std::size_t before = harness->count();
    harness->server->receive(
        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":41,"reason":"user"}})");
    harness->server->waitForRequests();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(harness->count(), before);
}

} // namespace
} // namespace vell::mcp::testing
