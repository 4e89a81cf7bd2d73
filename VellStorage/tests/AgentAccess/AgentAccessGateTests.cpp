#include "VellStorage/AgentAccess/AgentAccessGate.hpp"

#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellStorage/Folders/AppSupportPaths.hpp"
#include "VellStorage/NoteFiles/FileOperations.hpp"

#include <gtest/gtest.h>

namespace vell::storage {
namespace {

namespace fs = std::filesystem;
using vell::testing::TemporaryFolder;
using Names = std::vector<std::string>;

class AgentAccessGateTest : public ::testing::Test {
protected:
    std::string clientsFile() const { return vell::files::readWholeFile(gate.clientsURL()); }

    TemporaryFolder folder;
    AppSupportPaths paths{folder.path()};
    AgentAccessGate gate{paths.agentAccessMarker};
};

TEST_F(AgentAccessGateTest, TheSwitchIsOnByDefaultOnceAndThenFollowsTheUser) {
    EXPECT_EQ(gate.connectionURL(), paths.agentAccess / "connected");
    EXPECT_EQ(gate.clientsURL(), paths.agentAccess / "clients");
    EXPECT_EQ(gate.initializationURL(), paths.agentAccess / "enabled.initialized");
    EXPECT_FALSE(gate.isEnabled());

    gate.enableByDefaultIfNeeded();
    EXPECT_TRUE(gate.isEnabled());
    EXPECT_EQ(vell::files::readWholeFile(gate.markerURL()),
              std::string("\x65\x6E\x61\x62\x6C\x65\x64\x0A"));
    EXPECT_EQ(vell::files::readWholeFile(gate.initializationURL()), "");

    gate.setEnabled(false);
    EXPECT_FALSE(gate.isEnabled());
    gate.enableByDefaultIfNeeded();
    EXPECT_FALSE(gate.isEnabled());
    gate.setEnabled(false); // no marker: still no error
    gate.setEnabled(true);
    EXPECT_TRUE(gate.isEnabled());
}

TEST_F(AgentAccessGateTest, TurningOffFirstStillRecordsTheChoice) {
    gate.setEnabled(false);
    EXPECT_TRUE(fs::exists(gate.initializationURL()));
    gate.enableByDefaultIfNeeded();
    EXPECT_FALSE(gate.isEnabled());
}

TEST_F(AgentAccessGateTest, AFolderThatCannotBeMadeFailsTheSwitch) {
    files::writeAtomically(paths.agentAccess, "a file where the folder belongs");
    EXPECT_THROW(gate.setEnabled(true), fs::filesystem_error);
    EXPECT_THROW(gate.recordClientConnection(), fs::filesystem_error);
    EXPECT_THROW(gate.recordClient("Claude"), fs::filesystem_error);
    EXPECT_FALSE(gate.isEnabled());
    EXPECT_TRUE(gate.clientNames().empty());
}

TEST_F(AgentAccessGateTest, TheConnectionMarkIsMadeOnce) {
    EXPECT_FALSE(gate.hasConnectedClient());
    gate.recordClientConnection();
    EXPECT_TRUE(gate.hasConnectedClient());
    gate.recordClientConnection();
    EXPECT_TRUE(gate.hasConnectedClient());
    EXPECT_FALSE(gate.isEnabled()); // connecting switches nothing on
}

TEST_F(AgentAccessGateTest, ClientNamesAreCleanedBeforeTheyAreListed) {
    struct Case {
        std::string given;
        std::string listed; // empty: nothing written
    };
    const std::string seventy(70, 'x');
    const Case cases[] = {
        {"  Claude\a Code\t ", "Claude Code"},
        {"\xC2\xA0"
         "Codex\xE2\x80\x8B",
         "Codex"}, // no-break space, zero-width space (Cf)
        {seventy, std::string(64, 'x')},
        {std::string(63, 'y') + "e\xCC\x81" + "z", std::string(63, 'y') + "e\xCC\x81"},
        {"line\nbreak", "linebreak"},
        {" \t\a\x1B ", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AgentAccessGate::cleanedClientName(c.given), c.listed) << c.given;
    }

    gate.recordClient(" \t\a ");
    EXPECT_FALSE(fs::exists(gate.clientsURL()));
    gate.recordClient("  Claude\a Code\t ");
    gate.recordClient(seventy);
    EXPECT_EQ(clientsFile(), "Claude Code\n" + std::string(64, 'x'));
    EXPECT_EQ(gate.clientNames(), (Names{"Claude Code", std::string(64, 'x')}));
}

TEST_F(AgentAccessGateTest, TheListKeepsTheLastSixteenDistinctNames) {
    for (int i = 1; i <= 16; ++i)
        gate.recordClient("client " + std::to_string(i));
    const auto modified = fs::last_write_time(gate.clientsURL());
    gate.recordClient("client 3");
    gate.recordClient("client 1");
    EXPECT_EQ(fs::last_write_time(gate.clientsURL()), modified);
    EXPECT_EQ(gate.clientNames().front(), "client 1");

    gate.recordClient("client 17");
    const Names names = gate.clientNames();
    ASSERT_EQ(names.size(), 16u);
    EXPECT_EQ(names.front(), "client 2");
    EXPECT_EQ(names.back(), "client 17");

    // Canonically equal forms are the same name; letter case is not.
    gate.recordClient("Caf\xC3\xA9");
    gate.recordClient("Cafe\xCC\x81");
    gate.recordClient("caf\xC3\xA9");
    const Names after = gate.clientNames();
    EXPECT_EQ(Names(after.end() - 2, after.end()), (Names{"Caf\xC3\xA9", "caf\xC3\xA9"}));
}

TEST_F(AgentAccessGateTest, ListFilesWrittenByOthersReadWithoutFailing) {
    struct Case {
        const char* name;
        std::string content;
        Names expected;
    };
    const Case cases[] = {
        {"trailing line feed and blank lines", "Claude\n\n\nCodex\n", {"Claude", "Codex"}},
        {"CR LF does not separate", "Claude\r\nCodex\nZed", {"Claude\r\nCodex", "Zed"}},
        {"invalid UTF-8", "Cla\xFFude\nCodex", {"Cla\xEF\xBF\xBDude", "Codex"}},
        {"empty", "", {}},
    };
    fs::create_directories(paths.agentAccess);
    for (const Case& c : cases) {
        files::writeAtomically(gate.clientsURL(), c.content);
        EXPECT_EQ(gate.clientNames(), c.expected) << c.name;
    }
    fs::remove(gate.clientsURL());
    EXPECT_TRUE(gate.clientNames().empty());
}

} // namespace
} // namespace vell::storage
