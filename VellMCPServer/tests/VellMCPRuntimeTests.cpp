// The helper's server as an agent application sees it: handshake, discovery, the resource, the
// prompts, the helper-updated refusal and the access switch.

#include "HelperFixture.hpp"

#include "VellCore/Notes/NoteSummaryTemplate.hpp"
#include "VellMCPServer/Tools/CommandMCPTools.hpp"
#include "VellMCPServer/Tools/VellMCPService.hpp"

#include <fstream>

namespace vell::mcp::testing {
namespace {

std::vector<std::string> namesOf(const json& list) {
    std::vector<std::string> names;
    for (const auto& entry : list)
        names.push_back(entry["name"]);
    return names;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

using RuntimeTest = HelperTest;

TEST_F(RuntimeTest, TheHandshakeNamesTheHelperAndRecordsTheClient) {
    const json result = harness->result(initializeRequest(
        1, "2025-06-18", {{"name", "claude-ai"}, {"title", "Claude"}, {"version", "0.9"}}));
    EXPECT_EQ(result["serverInfo"],
              json({{"name", "com.vell.notes"}, {"title", "Vell One"}, {"version", "0.1.0+42"}}));
    EXPECT_EQ(result["capabilities"], json({{"tools", {{"listChanged", false}}},
                                            {"prompts", {{"listChanged", false}}},
                                            {"resources", json::object()}}));
    const std::string instructions = result["instructions"];
    EXPECT_EQ(instructions.size(), 1806u);
    EXPECT_EQ(VellMCPService::instructions().size(), 449u);
    EXPECT_EQ(CommandMCPTools::instructions().size(), 907u);
    EXPECT_EQ(instructions.substr(0, 450), VellMCPService::instructions() + "\n");
    EXPECT_TRUE(instructions.ends_with("\n\n" + CommandMCPTools::instructions()));

    EXPECT_EQ(client->value(),
              json({{"name", "claude-ai"}, {"title", "Claude"}, {"version", "0.9"}}));
    EXPECT_TRUE(gate.hasConnectedClient());
    EXPECT_EQ(gate.clientNames(), std::vector<std::string>{"claude-ai"});
}

TEST_F(RuntimeTest, AnUnwritableAccessFolderDoesNotStopTheHandshake) {
    std::filesystem::permissions(folder / "Agent Access", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_exec);
    if (::access((folder / "Agent Access").c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    EXPECT_EQ(harness->initialize()["result"]["serverInfo"]["name"], "com.vell.notes");
    EXPECT_FALSE(gate.hasConnectedClient());
}

TEST_F(RuntimeTest, AReplacedHelperRefusesEveryRequestButPing) {
    harness->initialize();
    current = false;
    const json requests[] = {
        request(1, "tools/list"),
        toolCall(2, "search_notes"),
        request(3, "prompts/list"),
        request(4, "prompts/get", {{"name", "summary"}}),
        request(5, "resources/list"),
        request(6, "resources/read", {{"uri", "vell://commands/authoring"}}),
    };
    for (const auto& message : requests) {
        const json error = harness->send(message)["error"];
        EXPECT_EQ(error["code"], -32603) << message.dump();
        EXPECT_EQ(error["message"], "Internal error: helper_updated: Vell One\u2019s helper "
                                    "changed. Restart your AI app to reconnect.");
        EXPECT_EQ(error["data"]["detail"], VellMCPRuntime::updateMessage());
    }
    EXPECT_EQ(harness->send(request(7, "ping"))["result"], json::object());
}

TEST_F(RuntimeTest, TheGuideIsTheOneResourceAtItsExactAddress) {
    harness->initialize();
    EXPECT_EQ(harness->result(request(1, "resources/list"))["resources"],
              json::array({{{"name", "Command authoring"},
                            {"uri", "vell://commands/authoring"},
                            {"description", "AppleScript contract, spoken-input normalization "
                                            "and authoring workflow."},
                            {"mimeType", "text/markdown"}}}));
    const json contents =
        harness->result(request(2, "resources/read", {{"uri", "vell://commands/authoring"}}));
    EXPECT_EQ(contents, json({{"contents",
                               {{{"uri", "vell://commands/authoring"},
                                 {"mimeType", "text/markdown"},
                                 {"text", CommandMCPTools::guide()}}}}}));
    const std::string& guide = CommandMCPTools::guide();
    EXPECT_TRUE(guide.starts_with("# Authoring Launcher scripts\n\n"));
    EXPECT_TRUE(guide.ends_with("Deleting preserves history."));
    EXPECT_EQ(std::count(guide.begin(), guide.end(), '\n'), 42);

    for (const json uri : {json("VELL://COMMANDS/AUTHORING"), json("vell://commands/authoring/"),
                           json(nullptr), json(7)}) {
        json params = json::object();
        if (!uri.is_null())
            params["uri"] = uri;
        const json error = harness->send(request(3, "resources/read", params))["error"];
        EXPECT_EQ(error["code"], -32602) << uri;
        EXPECT_EQ(error["message"], "Invalid params: Unknown resource.");
    }
}

TEST_F(RuntimeTest, OnePromptPerTemplateEachWithTheOptionalNoteArgument) {
    harness->initialize();
    const json prompts = harness->result(request(1, "prompts/list"))["prompts"];
    EXPECT_EQ(namesOf(prompts),
              (std::vector<std::string>{"summary", "decisions-and-action-items", "one-on-one",
                                        "standup", "customer-call", "interview"}));
    for (const auto& prompt : prompts) {
        const auto summaryTemplate =
            NoteSummaryTemplate::templateWithID(prompt["name"].get<std::string>());
        ASSERT_TRUE(summaryTemplate);
        EXPECT_EQ(prompt["title"], summaryTemplate->title);
        EXPECT_EQ(prompt["description"], summaryTemplate->description);
        EXPECT_EQ(prompt["arguments"],
                  json::array({{{"name", "note_id"},
                                {"title", "Note"},
                                {"description", "An Vell One note ID, or words that describe the "
                                                "note. Leave empty for the most recent meeting."},
                                {"required", false}}}));
    }
}

TEST_F(RuntimeTest, GettingAPromptPutsTheNoteReferenceIntoWords) {
    harness->initialize();
    const auto summary = *NoteSummaryTemplate::templateWithID("summary");
    const UUID id = *UUID::parse("0A1B2C3D-0000-4000-8000-00000000ABCD");
    struct Row {
        json arguments;
        NoteSummaryNoteReference reference;
    };
    const Row rows[] = {
        {nullptr, NoteSummaryNoteReference::mostRecent()},
        {json::object(), NoteSummaryNoteReference::mostRecent()},
        {{{"note_id", "   "}}, NoteSummaryNoteReference::mostRecent()},
        {{{"note_id", " " + id.uuidString() + "\n"}},
         NoteSummaryNoteReference::note(ArtifactID{id}, std::nullopt)},
        {{{"note_id", "  weekly   sync "}}, NoteSummaryNoteReference::described("weekly   sync")},
    };
    for (const auto& row : rows) {
        json params = {{"name", "summary"}};
        if (!row.arguments.is_null())
            params["arguments"] = row.arguments;
        const json result = harness->result(request(1, "prompts/get", params));
        EXPECT_EQ(result["description"], summary.description);
        EXPECT_EQ(result["messages"],
                  json::array(
                      {{{"role", "user"},
                        {"content", {{"type", "text"}, {"text", summary.prompt(row.reference)}}}}}))
            << row.arguments;
    }
    const std::pair<json, std::string> refused[] = {
        {{{"name", "Summary"}}, "Unknown Vell One prompt."},
        {{{"name", "summary"}, {"arguments", {{"note", "x"}}}}, "Unknown argument: note."},
        {{{"name", "summary"}, {"arguments", {{"zeta", "x"}, {"alpha", "y"}}}},
         "Unknown argument: alpha."},
    };
    for (const auto& [params, detail] : refused) {
        const json error = harness->send(request(2, "prompts/get", params))["error"];
        EXPECT_EQ(error["code"], -32602);
        EXPECT_EQ(error["data"]["detail"], detail);
    }
}

TEST_F(RuntimeTest, ToolsAreListedAndTheAccessSwitchIsReadAtEveryCall) {
    harness->initialize();
    gate.setEnabled(false);
    const json tools = harness->result(request(1, "tools/list"))["tools"];
    EXPECT_EQ(tools, VellMCPService::tools());
    EXPECT_FALSE(harness->result(request(9, "tools/list")).contains("nextCursor"));
    EXPECT_EQ(namesOf(tools)[0], "search_notes");
    EXPECT_EQ(namesOf(tools)[1], "read_note");

    for (const auto& name : namesOf(tools)) {
        const json result = call(name);
        EXPECT_EQ(failureText(result), "agent_access_disabled: AI app access is off in Vell One "
                                       "Settings \u2192 Connections.")
            << name;
    }
    const json unknown = harness->send(toolCall(2, "Search_Notes"))["error"];
    EXPECT_EQ(unknown["code"], -32602);
    EXPECT_EQ(unknown["data"]["detail"], "Unknown Vell One tool.");

    gate.setEnabled(true);
    EXPECT_EQ(output(call("search_notes"))["notes"], json::array());
}

} // namespace
} // namespace vell::mcp::testing
