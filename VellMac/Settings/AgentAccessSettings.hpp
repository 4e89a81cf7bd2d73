#pragma once

// The settings side of agent access: installing the helper program at launch, switching access
// on the first time, and publishing what the agent-access screens show. The switch and the
// connection record are the gate's files; none of this is kept in the settings file. Main
// thread.

#include "VellMac/AppModel/PublishedProperty.hpp"
#include "VellStorage/AgentAccess/AgentAccessGate.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vell {

enum class AgentAppConnection { unknown, notConnected, connected };

class AgentAccessSettings : public std::enable_shared_from_this<AgentAccessSettings> {
public:
    // What the agent-access subsystem provides.
    struct Services {
        // Copies the bundled helper to its installed place; throws when it cannot.
        std::function<void(const std::filesystem::path& bundled,
                           const std::filesystem::path& installed)>
            installHelper;
        // The code editor's one-click install link for a helper command.
        std::function<std::optional<std::string>(const std::string& command)> vscodeInstallURL;
        // Whether a process runs this executable.
        std::function<bool(const std::filesystem::path& executable)> helperIsRunning;
    };

    static constexpr std::string_view preparationFailedMessage =
        "Couldn\u2019t prepare the local helper. Try again, or reinstall Vell One.";
    static constexpr std::string_view updateFailedMessage =
        "Couldn\u2019t update Agent Access. Try again.";

    static std::shared_ptr<AgentAccessSettings> make(ChangeAnnouncement& owner, Services services);

    PublishedProperty<bool> agentAccessEnabled;
    PublishedProperty<std::string> agentAccessMessage;
    PublishedProperty<std::string> agentAccessCommand;
    PublishedProperty<std::optional<std::filesystem::path>> agentAccessClaudeExtensionURL;
    PublishedProperty<std::optional<std::string>> agentAccessVSCodeInstallURL;
    PublishedProperty<AgentAppConnection> agentAppConnection;

    std::optional<storage::AgentAccessGate> agentAccessGate;
    std::optional<std::filesystem::path> agentAccessHelperURL;
    // Repeats the last configuration with the same inputs; empty before the first.
    std::function<void()> retryAgentAccess;

    // Takes its inputs by value: the retry action that calls it is replaced while it runs.
    void configureAgentAccess(storage::AgentAccessGate gate, std::filesystem::path bundledHelperURL,
                              std::filesystem::path installedHelperURL,
                              std::optional<std::filesystem::path> claudeExtensionURL);
    void setAgentAccessEnabled(bool enabled);
    void refreshAgentAppConnection();

private:
    AgentAccessSettings(ChangeAnnouncement& owner, Services services);
    Services services_;
};

} // namespace vell
