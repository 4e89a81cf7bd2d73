// The official TypeScript SDK client (pinned by the lockfile beside its script, installed by
// scripts/install-deps.sh) drives the built helper over a data folder the test writes: every
// tool called, the resource read, every prompt fetched, structured results checked by the SDK
// against the output schemas.

#include "HelperProcess.hpp"

#include "VellStorage/AgentAccess/AgentAccessGate.hpp"
#include "VellStorage/tests/AgentNotes/AgentNotesFixture.hpp"

namespace vell::mcp::testing {
namespace {

namespace fs = std::filesystem;

using SDKClientTest = storage::testing::AgentNotesTest;

TEST_F(SDKClientTest, TheOfficialClientUsesEveryToolResourceAndPrompt) {
    const fs::path client = fs::path(VELL_MCP_SDK_CLIENT_DIR) / "client.mjs";
    if (!fs::exists(fs::path(VELL_MCP_SDK_CLIENT_DIR) / "node_modules" / "@modelcontextprotocol"))
        GTEST_SKIP() << "the SDK client is not installed (scripts/install-deps.sh installs it)";
    const storage::AgentAccessGate gate(folder / "Agent Access" / "enabled");
    gate.setEnabled(true);
    const auto note = storage::testing::makeNote(NoteKind::meeting, "Roadmap review", "ship it",
                                                 "we agreed", Date(100), Date(200));
    writeNote(note);

    HelperProcess node("/usr/bin/env",
                       {"node", client.string(), VELL_MCP_EXECUTABLE, databaseURL().string(),
                        gate.markerURL().string(), note.id.rawValue.uuidString()});
    EXPECT_EQ(node.wait(), 0) << node.errorText;
    EXPECT_NE(node.remainingOutput().find("sdk client: all steps passed"), std::string::npos)
        << node.errorText;
}

} // namespace
} // namespace vell::mcp::testing
