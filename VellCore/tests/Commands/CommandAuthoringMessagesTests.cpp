#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Commands/CommandAuthoringMessages.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using testing::tree;
using K = DecodingError::Kind;
using Operation = CommandAuthoringRequest::Operation;

CommandDefinition definition(std::string name) {
    return CommandDefinition{.id = *UUID::parse("6F1A2B3C-0000-4000-8000-000000000001"),
                             .revision = *UUID::parse("6F1A2B3C-0000-4000-8000-000000000002"),
                             .name = std::move(name),
                             .aliases = {},
                             .usesQueryInput = true,
                             .description = "Shows the weather.",
                             .parameters = {},
                             .script = "on runCommand(query)\nend runCommand",
                             .isEnabled = true,
                             .updatedAt = Date(700000000)};
}

CommandRun runWithDetail(std::string detail, Date createdAt = Date(60)) {
    auto invocation = CommandInvocation::make(definition("Weather"), {}, "weather", std::nullopt,
                                              std::nullopt, std::nullopt, createdAt);
    return CommandRun(std::move(invocation), CommandRun::Status::succeeded, std::move(detail));
}

bool requestFails(const std::string& text) {
    try {
        decodeAuthoringRequest(text);
        return false;
    } catch (const DecodingError&) {
        return true;
    }
}

TEST(CommandAuthoringRequestTest, ReadsOnlyTheTenOperations) {
    for (const auto operation : allCases<Operation>()) {
        const std::string text = R"({"operation":")" + std::string(rawValue(operation)) + "\"}";
        EXPECT_EQ(decodeAuthoringRequest(text).operation, operation) << text;
    }
    EXPECT_EQ(rawValue(Operation::delete_), "delete");

    const auto list = decodeAuthoringRequest(R"({"operation":"list","offset":null,"extra":1})");
    EXPECT_EQ(list, CommandAuthoringRequest{.operation = Operation::list});

    const struct {
        const char* text;
        const char* why;
    } broken[] = {
        {R"({"operation":"List"})", "a case differs"},
        {R"({"operation":"rename"})", "no such operation"},
        {R"({})", "no operation"},
        {R"({"operation":"list","offset":"3"})", "text where an integer belongs"},
        {R"({"operation":"list","offset":2.5})", "a fraction where an integer belongs"},
        {R"({"operation":"get","commandID":"not-a-uuid"})", "a UUID field without a UUID"},
        {R"({"operation":"test","arguments":[1]})", "a list where an object belongs"},
        {R"({"operation":"test","arguments":{"n":null}})", "a null argument value"},
        {R"({"operation":"searchRuns","status":"Failed"})", "an unknown status"},
        {R"({"operation":"saveNoteSummary","noteSummary":{"markdown":"x"}})",
         "a nested record without its required keys"},
    };
    for (const auto& c : broken) {
        EXPECT_TRUE(requestFails(c.text)) << c.why;
    }
}

TEST(CommandAuthoringRequestTest, WritesOnlyThePresentFields) {
    const auto runID = *UUID::parse("ABCDEF01-0000-4000-8000-000000000009");
    const CommandAuthoringRequest getRun{.runID = runID, .operation = Operation::getRun};
    EXPECT_EQ(nlohmann::json::parse(encodeAuthoringMessage(getRun)),
              (nlohmann::json{{"operation", "getRun"}, {"runID", runID.uuidString()}}));

    CommandAuthoringRequest full{
        .noteSummary = NoteSummaryWriteRequest{.noteID = ArtifactID(UUID::random()),
                                               .expectedSummaryRevision = "r1",
                                               .markdown = "# Sum",
                                               .writtenBy = "Claude"},
        .offset = -5,
        .runID = runID,
        .query = "oslo",
        .status = CommandRun::Status::unknown,
        .operation = Operation::test,
        .commandID = UUID::random(),
        .expectedRevision = UUID::random(),
        .arguments = CommandArguments{{"query", CommandValue::string("x")},
                                      {"count", CommandValue::number(2)},
                                      {"on", CommandValue::boolean(true)}},
        .command = definition("Weather"),
    };
    const std::string text = encodeAuthoringMessage(full);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "compact";
    EXPECT_EQ(decodeAuthoringRequest(text), full);
    // Both sides write UUIDs in upper case; a lower-case UUID still reads.
    const auto lower = nlohmann::json{{"operation", "get"}, {"commandID", runID.description()}};
    EXPECT_EQ(decodeAuthoringRequest(lower.dump()).commandID, runID);
}

TEST(CommandAuthoringResponseTest, JSONForms) {
    EXPECT_EQ(decodeAuthoringResponse("{}"), CommandAuthoringResponse{});
    EXPECT_EQ(encodeAuthoringMessage(CommandAuthoringResponse{}), "{}");
    EXPECT_EQ(encodeAuthoringMessage(CommandAuthoringResponse{.validated = true}),
              R"({"validated":true})");

    const auto failure = CommandAuthoringResponse::failure(
        CommandAuthoringError("command_busy", "Vell One is closing."));
    EXPECT_EQ(nlohmann::json::parse(encodeAuthoringMessage(failure)),
              (nlohmann::json{
                  {"error", {{"code", "command_busy"}, {"message", "Vell One is closing."}}}}));
    EXPECT_EQ(failure.error->errorDescription(), "Vell One is closing.");

    const auto run = runWithDetail("done");
    const CommandAuthoringResponse full{
        .noteSummary = NoteSummaryWriteResult{.noteID = ArtifactID(UUID::random()),
                                              .summaryRevision = "r2",
                                              .summary = NoteSummary{"# Sum", "Claude", Date(5),
                                                                     std::nullopt}},
        .nextOffset = 100,
        .command = definition("Weather"),
        .commands = std::vector{CommandSummary(definition("Weather"))},
        .runs = std::vector{CommandRunSummary(run)},
        .run = run,
        .deletedID = UUID::random(),
        .output = "done",
        .durationSeconds = 1.25,
        .validated = false,
        .error = CommandAuthoringError("history_save_failed", "x"),
    };
    EXPECT_EQ(decodeAuthoringResponse(encodeAuthoringMessage(full)), full);

    const struct {
        const char* text;
        const char* why;
    } broken[] = {
        {R"({"error":{"code":"command_busy"}})", "an error without message"},
        {R"({"error":{"message":"m"}})", "an error without code"},
        {R"({"commands":[{"id":"6F1A2B3C-0000-4000-8000-000000000001"}]})",
         "a summary missing fields"},
        {R"({"commands":{}})", "an object where a list belongs"},
        {R"({"deletedID":"12"})", "a UUID field without a UUID"},
        {R"({"nextOffset":1.5})", "a fraction where an integer belongs"},
        {R"({"noteSummary":{"noteID":{"rawValue":"6F1A2B3C-0000-4000-8000-000000000001"},)"
         R"("summaryRevision":"r","summary":{"markdown":"m","writtenBy":"w",)"
         R"("writtenAt":"2025-01-01T00:00:00Z"}}})",
         "a date as text: the socket reads only numbers"},
    };
    for (const auto& c : broken) {
        EXPECT_THROW(decodeAuthoringResponse(c.text), DecodingError) << c.why;
    }
}

TEST(CommandSummaryTest, ToolNamesOfSummaries) {
    const struct {
        std::string phrase;
        std::string toolName;
    } cases[] = {
        {"Open Safari!", "open_safari"},           {"Café Münster", "cafe_munster"},
        {"2FA code", "invalid_command"},           {"?!...", "invalid_command"},
        {std::string(65, 'a'), "invalid_command"},
    };
    for (const auto& c : cases) {
        const CommandSummary summary(definition(c.phrase));
        EXPECT_EQ(summary.toolName, c.toolName) << c.phrase;
        EXPECT_EQ(summary.name, c.phrase);
        EXPECT_EQ(summary.description, "Shows the weather.");
    }
    const CommandSummary summary(definition("Weather"));
    EXPECT_EQ(tree(summary).size(), 6u);
    EXPECT_EQ(decodeJSON<CommandSummary>(encodeJSON(summary)), summary);
}

TEST(CommandRunSummaryTest, DetailKeepsTheFirst300Characters) {
    std::string flags;
    for (int i = 0; i < 300; ++i) {
        flags += "\U0001F1F3\U0001F1F4"; // one flag: two code points, one character
    }
    const std::string e = "e\u0301"; // one character of two code points
    std::string combining;
    for (int i = 0; i < 301; ++i) {
        combining += e;
    }
    const struct {
        std::string detail;
        std::string expected;
    } cases[] = {
        {std::string(300, 'x'), std::string(300, 'x')},
        {std::string(301, 'x'), std::string(300, 'x')},
        {flags, flags},
        {flags + "tail", flags},
        {combining, combining.substr(0, combining.size() - e.size())},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandRunSummary(runWithDetail(c.detail)).detail, c.expected);
    }

    const CommandRunSummary summary(runWithDetail("ok", Date(60)));
    EXPECT_EQ(tree(summary)["createdAt"], 60);
    EXPECT_EQ(tree(CommandRunSummary(runWithDetail("ok", Date(-1))))["createdAt"], -1);
    EXPECT_EQ(tree(summary)["status"], "succeeded");
    EXPECT_EQ(decodeJSON<CommandRunSummary>(encodeJSON(summary)), summary);
}

TEST(CommandAuthoringPageTest, PagesOf100) {
    const struct {
        std::optional<std::int64_t> offset;
        std::size_t count;
        std::size_t start, end;
        std::optional<std::int64_t> next;
    } cases[] = {
        {std::nullopt, 250, 0, 100, 100},
        {200, 250, 200, 250, std::nullopt},
        {250, 250, 250, 250, std::nullopt},
        {900, 250, 250, 250, std::nullopt},
        {-5, 250, 0, 100, 100},
        {100, 200, 100, 200, std::nullopt},
        {99, 200, 99, 199, 199},
        {std::nullopt, 0, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto page = CommandAuthoringPage::starting(c.offset, c.count);
        EXPECT_EQ(page.start, c.start);
        EXPECT_EQ(page.end, c.end);
        EXPECT_EQ(page.nextOffset, c.next) << c.offset.value_or(-1) << " of " << c.count;
    }
}

} // namespace
} // namespace vell
