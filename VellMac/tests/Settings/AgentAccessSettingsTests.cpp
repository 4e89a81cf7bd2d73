// Agent access over a real gate in a temporary folder, with the helper's installer and process
// probe played by the test.

#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellMac/Settings/AgentAccessSettings.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

namespace fs = std::filesystem;

struct AgentFixture {
    AgentFixture() {
        files::writeAtomically(bundled, "helper");
        files::writeAtomically(extension, "package");
        make();
    }
    void make() {
        settings = AgentAccessSettings::make(
            owner, {.installHelper =
                        [this](const fs::path& from, const fs::path& to) {
                            ++installs;
                            fs::copy_file(from, to, fs::copy_options::overwrite_existing);
                        },
                    .vscodeInstallURL =
                        [](const std::string& command) {
                            return std::optional<std::string>("vscode:mcp/install?" + command);
                        },
                    .helperIsRunning = [this](const fs::path&) { return running; }});
    }
    void configure() { settings->configureAgentAccess(gate, bundled, installed, extension); }

    testing::TemporaryFolder folder;
    fs::path bundled = folder.path() / "VellMCP.bundled";
    fs::path installed = folder.path() / "VellMCP";
    fs::path extension = folder.path() / "Vell.mcpb";
    storage::AgentAccessGate gate{folder.path() / "agent" / "enabled"};
    ChangeAnnouncement owner;
    std::shared_ptr<AgentAccessSettings> settings;
    bool running = false;
    int installs = 0;
};

TEST(AgentAccessSettingsTest, theFirstLaunchInstallsAndSwitchesAccessOn) {
    AgentFixture f;
    EXPECT_EQ(f.settings->agentAppConnection.get(), AgentAppConnection::unknown);
    f.configure();
    EXPECT_TRUE(f.settings->agentAccessEnabled.get());
    EXPECT_EQ(f.settings->agentAccessCommand.get(), f.installed.string());
    EXPECT_EQ(f.settings->agentAccessClaudeExtensionURL.get(), f.extension);
    EXPECT_EQ(f.settings->agentAccessVSCodeInstallURL.get(),
              "vscode:mcp/install?" + f.installed.string());
    EXPECT_EQ(f.settings->agentAccessMessage.get(), "");
    EXPECT_EQ(f.settings->agentAppConnection.get(), AgentAppConnection::notConnected);
    EXPECT_TRUE(fs::exists(f.installed));

    // The user turns access off; the next launch keeps it off.
    f.settings->setAgentAccessEnabled(false);
    f.make();
    f.configure();
    EXPECT_FALSE(f.settings->agentAccessEnabled.get());
}

TEST(AgentAccessSettingsTest, aMissingHelperLeavesAccessOffAndRetryRepeatsTheAttempt) {
    AgentFixture f;
    fs::remove(f.bundled);
    f.configure();
    EXPECT_FALSE(f.settings->agentAccessEnabled.get());
    EXPECT_EQ(f.settings->agentAccessCommand.get(), "");
    EXPECT_EQ(f.settings->agentAccessMessage.get(), AgentAccessSettings::preparationFailedMessage);
    EXPECT_EQ(f.settings->agentAccessClaudeExtensionURL.get(), std::nullopt);
    f.settings->setAgentAccessEnabled(true); // not prepared: refused with the same message
    EXPECT_FALSE(f.settings->agentAccessEnabled.get());

    files::writeAtomically(f.bundled, "helper");
    ASSERT_TRUE(f.settings->retryAgentAccess);
    f.settings->retryAgentAccess();
    EXPECT_EQ(f.installs, 2);
    // The failed first attempt already counted as the first time: access stays off.
    EXPECT_FALSE(f.settings->agentAccessEnabled.get());
    EXPECT_EQ(f.settings->agentAccessMessage.get(), "");
    f.settings->setAgentAccessEnabled(true);
    EXPECT_TRUE(f.settings->agentAccessEnabled.get());
}

TEST(AgentAccessSettingsTest, aMissingExtensionOnlyDropsItsLink) {
    AgentFixture f;
    fs::remove(f.extension);
    f.configure();
    EXPECT_TRUE(f.settings->agentAccessEnabled.get());
    EXPECT_EQ(f.settings->agentAccessClaudeExtensionURL.get(), std::nullopt);
}

TEST(AgentAccessSettingsTest, aConnectionOnceSeenStays) {
    AgentFixture f;
    f.settings->refreshAgentAppConnection(); // no gate yet
    EXPECT_EQ(f.settings->agentAppConnection.get(), AgentAppConnection::unknown);
    f.configure();
    int published = 0;
    auto subscription = f.settings->agentAppConnection.subscribe([&](const auto&) { ++published; });
    f.settings->refreshAgentAppConnection();
    EXPECT_EQ(published, 0); // unchanged: nothing published
    f.running = true;
    f.settings->refreshAgentAppConnection();
    EXPECT_EQ(f.settings->agentAppConnection.get(), AgentAppConnection::connected);
    f.running = false;
    f.settings->refreshAgentAppConnection();
    EXPECT_EQ(f.settings->agentAppConnection.get(), AgentAppConnection::connected);
    EXPECT_EQ(published, 1);
}

TEST(AgentAccessSettingsTest, aGateThatCannotWriteShowsTheStateOnDisk) {
    AgentFixture f;
    f.configure();
    // The gate's folder becomes a file: its marker can be neither removed nor written.
    const fs::path agentFolder = f.folder.path() / "agent";
    fs::remove_all(agentFolder);
    files::writeAtomically(agentFolder, "in the way");
    f.settings->setAgentAccessEnabled(true);
    EXPECT_FALSE(f.settings->agentAccessEnabled.get());
    EXPECT_EQ(f.settings->agentAccessMessage.get(), AgentAccessSettings::updateFailedMessage);
}

} // namespace
} // namespace vell
