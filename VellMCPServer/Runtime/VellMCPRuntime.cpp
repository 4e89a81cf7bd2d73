#include "VellMCPServer/Runtime/VellMCPRuntime.hpp"

#include "VellAutomation/Authoring/CommandAuthoringBridge.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellMCPServer/Protocol/MCPServer.hpp"
#include "VellMCPServer/Protocol/ProtocolError.hpp"
#include "VellMCPServer/Runtime/DeferredReadOnlyNoteStore.hpp"
#include "VellMCPServer/Runtime/MCPClientIdentity.hpp"
#include "VellMCPServer/Tools/CommandMCPTools.hpp"
#include "VellMCPServer/Tools/NoteSummaryMCPTools.hpp"
#include "VellMCPServer/Tools/VellMCPService.hpp"
#include "VellMCPServer/Transport/SerializedStdioTransport.hpp"
#include "VellStorage/AgentAccess/AgentAccessGate.hpp"

namespace vell::mcp {

using nlohmann::json;

namespace {

const std::string summaryParagraph =
    "save_note_summary saves Markdown as one note's Summary, replacing any earlier summary. Read "
    "the\n"
    "note with read_note first and pass its summary_revision. Saving works while a meeting is "
    "still\n"
    "being transcribed or the user is typing; it is refused only if another summary was saved "
    "or\n"
    "the summary was removed after you read it. It never changes the user's notes or "
    "transcript.\n"
    "Vell One must be open. The summary prompts describe the expected shape.";

// A handler that first refuses every request once the helper's file changed.
MCPServer::Handler guarded(VellMCPRuntime::IdentityCheck helperIsCurrent,
                           std::function<Task<json>(json)> body) {
    return [helperIsCurrent = std::move(helperIsCurrent),
            body = std::move(body)](json params) -> Task<json> {
        if (!helperIsCurrent())
            throw ProtocolError::internalError(VellMCPRuntime::updateMessage());
        json result = co_await body(std::move(params));
        co_return result;
    };
}

Task<json> constant(json value) {
    co_return value;
}

} // namespace

const std::string& VellMCPRuntime::updateMessage() {
    static const std::string text =
        "helper_updated: Vell One\u2019s helper changed. Restart your AI app to reconnect.";
    return text;
}

const std::string& VellMCPRuntime::instructions() {
    static const std::string text = VellMCPService::instructions() + "\n\n" + summaryParagraph +
                                    "\n\n" + CommandMCPTools::instructions();
    return text;
}

const json& VellMCPRuntime::resource() {
    static const json value = {
        {"name", "Command authoring"},
        {"uri", CommandMCPTools::guideURI},
        {"description", "AppleScript contract, spoken-input normalization and authoring workflow."},
        {"mimeType", "text/markdown"}};
    return value;
}

CommandCall VellMCPRuntime::commandCall(std::filesystem::path accessDirectory) {
    return [accessDirectory = std::move(accessDirectory)](CommandAuthoringRequest request) {
        return CommandAuthoringBridge::call(std::move(request), accessDirectory);
    };
}

std::unique_ptr<MCPServer>
VellMCPRuntime::makeServer(std::shared_ptr<AgentNoteReading> notes, AccessCheck accessIsEnabled,
                           const std::string& version, IdentityCheck helperIsCurrent,
                           CommandCall commandCall, std::shared_ptr<MCPClientIdentity> client,
                           Executor& handlers) {
    auto service = std::make_shared<VellMCPService>(
        std::move(notes), std::move(accessIsEnabled), std::move(commandCall),
        [client]() -> std::optional<json> { return client->value(); });

    MCPServerIdentity identity{.name = "com.vell.notes",
                               .title = "Vell One",
                               .version = version,
                               .instructions = instructions(),
                               .capabilities = {{"tools", {{"listChanged", false}}},
                                                {"prompts", {{"listChanged", false}}},
                                                {"resources", json::object()}}};
    auto server = std::make_unique<MCPServer>(std::move(identity), handlers);

    server->registerHandler("tools/list", guarded(helperIsCurrent, [](json) {
                                return constant({{"tools", VellMCPService::tools()}});
                            }));
    server->registerHandler("tools/call", guarded(helperIsCurrent, [service](json params) {
                                return service->call(std::move(params));
                            }));
    server->registerHandler("prompts/list", guarded(helperIsCurrent, [](json) {
                                return constant({{"prompts", NoteSummaryMCPTools::prompts()}});
                            }));
    server->registerHandler("prompts/get", guarded(helperIsCurrent, [](json params) {
                                return constant(NoteSummaryMCPTools::prompt(params));
                            }));
    server->registerHandler("resources/list", guarded(helperIsCurrent, [](json) {
                                return constant({{"resources", json::array({resource()})}});
                            }));
    server->registerHandler("resources/read", guarded(helperIsCurrent, [](json params) {
                                const auto uri = params.find("uri");
                                if (uri == params.end() || *uri != CommandMCPTools::guideURI)
                                    throw ProtocolError::invalidParams("Unknown resource.");
                                json contents = {{"uri", CommandMCPTools::guideURI},
                                                 {"mimeType", "text/markdown"},
                                                 {"text", CommandMCPTools::guide()}};
                                return constant({{"contents", json::array({std::move(contents)})}});
                            }));
    return server;
}

std::function<void(const json&, const json&)>
VellMCPRuntime::initializeHook(const storage::AgentAccessGate& gate,
                               std::shared_ptr<MCPClientIdentity> client) {
    return [gate, client = std::move(client)](const json& clientInfo, const json&) {
        client->set(clientInfo);
        try {
            gate.recordClientConnection();
        } catch (...) {
            // The folder may not be writable; the connection works all the same.
        }
        try {
            if (clientInfo.is_object()) {
                const auto name = clientInfo.find("name");
                if (name != clientInfo.end() && name->is_string())
                    gate.recordClient(name->get<std::string>());
            }
        } catch (...) {
        }
    };
}

void VellMCPRuntime::start(MCPServer& server, SerializedStdioTransport& transport,
                           const storage::AgentAccessGate& gate,
                           std::shared_ptr<MCPClientIdentity> client) {
    server.start([&transport](const std::string& message) { transport.send(message); },
                 initializeHook(gate, std::move(client)));
}

void VellMCPRuntime::run(const std::filesystem::path& databaseURL,
                         const std::filesystem::path& accessMarkerURL, const std::string& version,
                         IdentityCheck helperIsCurrent, int input, int output) {
    auto notes = std::make_shared<DeferredReadOnlyNoteStore>(databaseURL);
    auto client = std::make_shared<MCPClientIdentity>();
    const storage::AgentAccessGate gate(accessMarkerURL);
    ThreadPoolExecutor handlers(4);
    auto server = makeServer(
        notes, [gate] { return gate.isEnabled(); }, version, std::move(helperIsCurrent),
        commandCall(accessMarkerURL.parent_path()), client, handlers);
    SerializedStdioTransport transport(input, output);
    start(*server, transport, gate, client);
    try {
        transport.receive([&](std::string_view message) { server->receive(message); });
    } catch (const std::exception&) {
        // A failed read ends the connection as its end does: the agent application is gone.
    }
    server->waitForRequests();
}

} // namespace vell::mcp
