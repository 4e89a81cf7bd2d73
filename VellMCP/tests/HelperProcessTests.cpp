// The built helper started as a child process over pipes, on a data folder the test writes.

#include "HelperProcess.hpp"

#include "VellAutomation/Authoring/CommandAuthoringBridge.hpp"
#include "VellCore/Commands/CommandAuthoringError.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellStorage/AgentAccess/AgentAccessGate.hpp"
#include "VellStorage/tests/AgentNotes/AgentNotesFixture.hpp"

namespace vell::mcp::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using storage::testing::makeNote;

const fs::path builtHelper = VELL_MCP_EXECUTABLE;

json request(json id, std::string method, json params = nullptr) {
    json message = {{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"method", std::move(method)}};
    if (!params.is_null())
        message["params"] = std::move(params);
    return message;
}

const json initialize = request(0, "initialize",
                                {{"protocolVersion", "2025-06-18"},
                                 {"capabilities", json::object()},
                                 {"clientInfo", {{"name", "codex-mcp-client"}, {"version", "1"}}}});

// A data folder with the application's database and the helper installed in "Agent Access".
class HelperProcessTest : public storage::testing::AgentNotesTest {
protected:
    HelperProcessTest() : gate(folder / "Agent Access" / "enabled") {
        gate.setEnabled(true);
        fs::copy_file(builtHelper, installed);
        note = makeNote(NoteKind::meeting, "Roadmap review", "ship the helper", "we agreed",
                        Date(100), Date(200));
        writeNote(note);
    }
    std::string callText(HelperProcess& helper, int id, const std::string& tool, json arguments) {
        const json reply = helper.exchange(
            request(id, "tools/call", {{"name", tool}, {"arguments", std::move(arguments)}}));
        return reply["result"]["content"][0].value("text", "");
    }

    storage::AgentAccessGate gate;
    fs::path installed = folder / "Agent Access" / "VellMCP";
    NoteDocument note;
};

TEST_F(HelperProcessTest, AnAgentApplicationTalksToTheInstalledHelper) {
    HelperProcess helper(installed, {});
    const json early = helper.exchange(request(1, "tools/list"));
    EXPECT_EQ(early["error"]["data"]["detail"], "Server is not initialized");
    const json discover = helper.exchange(request("d", "server/discover"));
    EXPECT_EQ(discover["error"]["message"], "Use the initialize handshake for this server.");
    EXPECT_EQ(discover["id"], "d");

    const json init = helper.exchange(initialize);
    EXPECT_EQ(init["result"]["serverInfo"]["version"], "0.1.0+42");
    EXPECT_EQ(init["result"]["protocolVersion"], "2025-06-18");
    helper.send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});

    const json tools = helper.exchange(request(2, "tools/list"))["result"]["tools"];
    ASSERT_GE(tools.size(), 2u);
    EXPECT_EQ(tools[0]["name"], "search_notes");

    const json found = helper.exchange(request(
        3, "tools/call", {{"name", "search_notes"}, {"arguments", {{"query", "roadmap"}}}}));
    const json& structured = found["result"]["structuredContent"];
    ASSERT_EQ(structured["notes"].size(), 1u);
    EXPECT_EQ(structured["notes"][0]["note_id"], note.id.rawValue.description());

    helper.writeLine("{\"jsonrpc\":\"2.0\",\"id\":4,");
    EXPECT_EQ(helper.receive()["error"]["code"], -32700);
    helper.writeLine(std::string(5 * 1024 * 1024, ' ') + "{}");
    const json oversize = helper.receive();
    EXPECT_EQ(oversize["error"]["code"], -32700);
    EXPECT_EQ(oversize["id"], nullptr);
    helper.writeLine("");
    EXPECT_EQ(helper.exchange(request(true, "ping"))["error"]["code"], -32600);
    EXPECT_EQ(helper.exchange(request(5, "ping"))["result"], json::object());

    EXPECT_EQ(helper.wait(), 0);
    EXPECT_EQ(helper.remainingOutput(), "");
    EXPECT_EQ(helper.errorText, "");
    EXPECT_EQ(gate.clientNames(), std::vector<std::string>{"codex-mcp-client"});
    EXPECT_TRUE(gate.hasConnectedClient());
}

TEST_F(HelperProcessTest, AccessSwitchedOffRefusesToolCallsUntilItIsOnAgain) {
    HelperProcess helper(installed, {});
    helper.exchange(initialize);
    gate.setEnabled(false);
    EXPECT_EQ(callText(helper, 1, "read_note", {{"note_id", note.id.rawValue.uuidString()}}),
              "agent_access_disabled: AI app access is off in Vell One Settings \u2192 "
              "Connections.");
    gate.setEnabled(true);
    EXPECT_NE(callText(helper, 2, "read_note", {{"note_id", note.id.rawValue.uuidString()}})
                  .find("Roadmap review"),
              std::string::npos);
}

TEST_F(HelperProcessTest, AReplacedHelperFileAnswersEveryRequestWithTheUpdateMessage) {
    HelperProcess helper(installed, {});
    helper.exchange(initialize);
    const fs::path fresh = folder / "Agent Access" / "VellMCP.new";
    fs::copy_file(builtHelper, fresh);
    fs::rename(fresh, installed);
    const json refused = helper.exchange(request(1, "tools/list"));
    EXPECT_EQ(refused["error"]["code"], -32603);
    EXPECT_EQ(refused["error"]["data"]["detail"],
              "helper_updated: Vell One\u2019s helper changed. Restart your AI app to reconnect.");
    EXPECT_EQ(helper.exchange(request(2, "ping"))["result"], json::object());
}

TEST_F(HelperProcessTest, TheHelperHandsItselfOverToTheInstalledCopy) {
    HelperProcess helper(builtHelper, {"--launch-installed", installed.string()});
    helper.exchange(initialize);
    // The installed copy found the data folder from its own place.
    EXPECT_NE(callText(helper, 1, "search_notes", json::object()).find("Roadmap review"),
              std::string::npos);
    EXPECT_EQ(helper.wait(), 0);
}

TEST_F(HelperProcessTest, ExplicitFilesServeWhereverTheHelperLies) {
    HelperProcess helper(builtHelper, {"--access-marker", gate.markerURL().string(), "--database",
                                       databaseURL().string()});
    helper.exchange(initialize);
    EXPECT_NE(callText(helper, 1, "search_notes", json::object()).find("Roadmap review"),
              std::string::npos);
}

TEST_F(HelperProcessTest, AHelperThatCannotStartSaysSoOnErrorAndExitsWithOne) {
    const std::vector<std::pair<fs::path, std::vector<std::string>>> rows = {
        {builtHelper, {}}, // the copy outside "Agent Access"
        {installed, {"--access-marker", gate.markerURL().string()}},
        {installed, {"--database"}},
        {installed, {"--launch-installed"}},
        {installed, {"--launch-installed", installed.string()}},
        {builtHelper, {"--launch-installed", builtHelper.string()}},
        {installed,
         {"--database", "/d", "--access-marker", "/m", "--launch-installed", installed.string()}},
    };
    for (const auto& [program, arguments] : rows) {
        HelperProcess helper(program, arguments);
        EXPECT_EQ(helper.wait(), 1) << ::testing::PrintToString(arguments);
        EXPECT_EQ(helper.errorText, "Vell One MCP could not start.\n");
        EXPECT_EQ(helper.remainingOutput(), "");
    }
}

// The running application's end of the command-authoring socket, in the test's process.
class HelperWithApplicationTest : public HelperProcessTest {
protected:
    ~HelperWithApplicationTest() override {
        if (server)
            server->stop();
        server.reset();
        std::error_code ignored;
        fs::remove_all(CommandAuthoringBridge::socketURL(accessFolder()).parent_path(), ignored);
    }
    // The folder as the installed helper finds it: from its own path, links resolved.
    fs::path accessFolder() const { return fs::canonical(folder.path()) / "Agent Access"; }
    void startApplication(CommandAuthoringBridge::Handler handler) {
        server =
            CommandAuthoringBridge::Server::start(accessFolder(), std::move(handler), handlers);
    }

    ThreadPoolExecutor handlers{2};
    std::shared_ptr<CommandAuthoringBridge::Server> server;
};

TEST_F(HelperWithApplicationTest, WithTheApplicationClosedWritingToolsSaySo) {
    HelperProcess helper(installed, {});
    helper.exchange(initialize);
    EXPECT_EQ(
        callText(helper, 1, "list_commands", json::object()),
        R"({"error":{"code":"app_not_running","message":"Open Vell One to manage commands, then retry."}})");
    EXPECT_EQ(callText(helper, 2, "save_note_summary",
                       {{"note_id", note.id.rawValue.uuidString()},
                        {"expected_summary_revision", "none"},
                        {"markdown", "Done."}}),
              "app_not_running: Open Vell One to save a summary, then try again.");
}

TEST_F(HelperWithApplicationTest, ToolCallsReachTheApplicationOverItsSocket) {
    std::vector<CommandAuthoringRequest> received;
    std::mutex lock;
    startApplication([&](CommandAuthoringRequest request) -> Task<CommandAuthoringResponse> {
        {
            std::lock_guard guard(lock);
            received.push_back(request);
        }
        CommandAuthoringResponse response;
        response.nextOffset = 100;
        co_return response;
    });
    HelperProcess helper(installed, {});
    helper.exchange(initialize);
    EXPECT_EQ(callText(helper, 1, "list_commands", {{"offset", 0}}), R"({"nextOffset":100})");
    std::lock_guard guard(lock);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].operation, CommandAuthoringRequest::Operation::list);
    EXPECT_EQ(received[0].offset, 0);
}

TEST_F(HelperWithApplicationTest, ACancelledTestRunIsNotAnsweredAndTheApplicationSeesItGo) {
    std::atomic<bool> started{false};
    std::atomic<bool> left{false};
    vell::testing::Signal signal;
    startApplication([&](CommandAuthoringRequest) -> Task<CommandAuthoringResponse> {
        auto registration = onCancel([&] {
            left = true;
            signal.notify();
        });
        started = true;
        signal.notify();
        co_await OneShot<void>().value(); // ends only by the cancellation
        co_return CommandAuthoringResponse{};
    });
    HelperProcess helper(installed, {});
    helper.exchange(initialize);
    helper.send(request(7, "tools/call",
                        {{"name", "test_command"},
                         {"arguments",
                          {{"command_id", UUID::random().uuidString()},
                           {"expected_revision", UUID::random().uuidString()}}}}));
    ASSERT_TRUE(signal.waitUntil([&] { return started.load(); }));
    helper.send({{"jsonrpc", "2.0"},
                 {"method", "notifications/cancelled"},
                 {"params", {{"requestId", 7}, {"reason", "user"}}}});
    ASSERT_TRUE(signal.waitUntil([&] { return left.load(); }));
    // The next line is the answer to the next request: the cancelled call wrote nothing.
    EXPECT_EQ(helper.exchange(request(8, "ping"))["id"], 8);
    EXPECT_EQ(helper.wait(), 0);
    EXPECT_EQ(helper.remainingOutput(), "");
}

} // namespace
} // namespace vell::mcp::testing
