#pragma once

// The helper's composition root: builds the notes reader (opened on first use), the agent-access
// gate, the record of the connected client and the tool service; creates the protocol server
// with its identity, instructions and capabilities and one handler per method it answers; and
// serves newline-delimited JSON-RPC on standard input and output until the input ends.
//
// Every handler first asks whether the helper's executable is still the file it started from;
// once it is not, every request but "ping" fails with the internal error "helper_updated: ...".
// Only tool calls consult the access marker (in the tool service).
//
// Threading: `run` blocks the calling plain thread (the entry's); the handlers run on a thread
// pool of their own and may run at the same time.

#include "VellMCPServer/Tools/CommandCall.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace vell {
class AgentNoteReading;
class Executor;
} // namespace vell

namespace vell::storage {
class AgentAccessGate;
}

namespace vell::mcp {

class MCPClientIdentity;
class MCPServer;
class SerializedStdioTransport;

struct VellMCPRuntime {
    VellMCPRuntime() = delete;

    using IdentityCheck = std::function<bool()>;
    using AccessCheck = std::function<bool()>;

    // The text every request gets once the helper's file was replaced.
    static const std::string& updateMessage();
    // The server's instructions: the note, summary and command paragraphs.
    static const std::string& instructions();
    // The one resource, as "resources/list" lists it.
    static const nlohmann::json& resource();

    // Serves on `input` and `output` until the input ends. Throws when the server cannot be
    // started or the input fails.
    static void run(const std::filesystem::path& databaseURL,
                    const std::filesystem::path& accessMarkerURL, const std::string& version,
                    IdentityCheck helperIsCurrent, int input = 0, int output = 1);

    // The server with its six handlers, its tool service built on `notes`, `accessIsEnabled`,
    // `commandCall` and `client`. Handlers run on `handlers`.
    static std::unique_ptr<MCPServer>
    makeServer(std::shared_ptr<AgentNoteReading> notes, AccessCheck accessIsEnabled,
               const std::string& version, IdentityCheck helperIsCurrent, CommandCall commandCall,
               std::shared_ptr<MCPClientIdentity> client, Executor& handlers);

    // The call to the application for an agent-access folder.
    static CommandCall commandCall(std::filesystem::path accessDirectory);

    // Records the client in `client` and in the gate's files (failures ignored).
    static std::function<void(const nlohmann::json&, const nlohmann::json&)>
    initializeHook(const storage::AgentAccessGate& gate, std::shared_ptr<MCPClientIdentity> client);

    // Starts `server` on `transport`; the initialise hook records the client in `client` and in
    // the gate's files (failures ignored).
    static void start(MCPServer& server, SerializedStdioTransport& transport,
                      const storage::AgentAccessGate& gate,
                      std::shared_ptr<MCPClientIdentity> client);
};

} // namespace vell::mcp
