#pragma once

// The helper's server in the test's process over a data folder the test writes: the
// application's database (through the store's own schema and writes), the "Agent Access" folder
// with its marker, and switches for the helper's file identity.

#include "ServerHarness.hpp"

#include "VellCore/Commands/CommandAuthoringError.hpp"
#include "VellMCPServer/Runtime/DeferredReadOnlyNoteStore.hpp"
#include "VellMCPServer/Runtime/MCPClientIdentity.hpp"
#include "VellMCPServer/Runtime/VellMCPRuntime.hpp"
#include "VellStorage/AgentAccess/AgentAccessGate.hpp"
#include "VellStorage/tests/AgentNotes/AgentNotesFixture.hpp"

#include <atomic>
#include <memory>

namespace vell::mcp::testing {

class HelperTest : public storage::testing::AgentNotesTest {
protected:
    HelperTest() : gate(folder / "Agent Access" / "enabled") {
        gate.setEnabled(true);
        startHelper(databaseURL());
    }

    // A new helper process, reading `database`.
    void startHelper(const std::filesystem::path& database) {
        harness = std::make_unique<ServerHarness>();
        client = std::make_shared<MCPClientIdentity>();
        harness->server = VellMCPRuntime::makeServer(
            std::make_shared<DeferredReadOnlyNoteStore>(database),
            [this] { return gate.isEnabled(); }, "0.1.0+42", [this] { return current.load(); },
            [this](CommandAuthoringRequest request) -> Task<CommandAuthoringResponse> {
                sent.push_back(request);
                co_return application(std::move(request));
            },
            client, harness->handlers);
        harness->start(VellMCPRuntime::initializeHook(gate, client));
    }

    // The result of one tool call after the handshake.
    json call(const std::string& tool, json arguments = nullptr) {
        if (!initialized_) {
            harness->initialize();
            initialized_ = true;
        }
        return harness->result(toolCall(++nextID_, tool, std::move(arguments)));
    }

    // "code: message" of a failure result; empty (and a test failure) for a success.
    static std::string failureText(const json& result) {
        EXPECT_EQ(result.value("isError", false), true) << result.dump();
        EXPECT_FALSE(result.contains("structuredContent"));
        return result["content"][0].value("text", "");
    }
    // The structured content of a success result, checked against its text.
    static json output(const json& result) {
        EXPECT_FALSE(result.contains("isError")) << result.dump();
        const json structured = result.value("structuredContent", json());
        EXPECT_EQ(json::parse(result["content"][0]["text"].get<std::string>()), structured);
        return structured;
    }

    storage::AgentAccessGate gate;
    std::atomic<bool> current{true};
    // The running application as the command call reaches it (not running unless a test says
    // otherwise), and every request it was sent.
    std::function<CommandAuthoringResponse(CommandAuthoringRequest)> application =
        [](CommandAuthoringRequest) -> CommandAuthoringResponse {
        throw CommandAuthoringError("app_not_running",
                                    "Open Vell One to manage commands, then retry.");
    };
    std::vector<CommandAuthoringRequest> sent;
    std::shared_ptr<MCPClientIdentity> client;
    std::unique_ptr<ServerHarness> harness;

private:
    bool initialized_ = false;
    int nextID_ = 0;
};

} // namespace vell::mcp::testing
