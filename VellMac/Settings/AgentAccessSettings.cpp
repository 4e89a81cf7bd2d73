#include "VellMac/Settings/AgentAccessSettings.hpp"

namespace vell {

namespace fs = std::filesystem;

std::shared_ptr<AgentAccessSettings> AgentAccessSettings::make(ChangeAnnouncement& owner,
                                                               Services services) {
    return std::shared_ptr<AgentAccessSettings>(
        new AgentAccessSettings(owner, std::move(services)));
}

AgentAccessSettings::AgentAccessSettings(ChangeAnnouncement& owner, Services services)
    : agentAccessEnabled(owner, false), agentAccessMessage(owner, {}),
      agentAccessCommand(owner, {}), agentAccessClaudeExtensionURL(owner, std::nullopt),
      agentAccessVSCodeInstallURL(owner, std::nullopt),
      agentAppConnection(owner, AgentAppConnection::unknown), services_(std::move(services)) {}

void AgentAccessSettings::configureAgentAccess(storage::AgentAccessGate gate,
                                               fs::path bundledHelperURL,
                                               fs::path installedHelperURL,
                                               std::optional<fs::path> claudeExtensionURL) {
    agentAccessGate = gate;
    agentAccessHelperURL = installedHelperURL;
    retryAgentAccess = [weak = weak_from_this(), gate, bundledHelperURL, installedHelperURL,
                        claudeExtensionURL] {
        if (const auto self = weak.lock()) {
            self->configureAgentAccess(gate, bundledHelperURL, installedHelperURL,
                                       claudeExtensionURL);
        }
    };
    try {
        if (!services_.installHelper) {
            throw std::runtime_error("no installer");
        }
        services_.installHelper(bundledHelperURL, installedHelperURL);
        gate.enableByDefaultIfNeeded();
    } catch (const std::exception&) {
        try {
            gate.setEnabled(false);
        } catch (const std::exception&) {
        }
        agentAccessCommand = std::string();
        agentAccessClaudeExtensionURL = std::nullopt;
        agentAccessVSCodeInstallURL = std::nullopt;
        agentAccessEnabled = false;
        agentAccessMessage = std::string(preparationFailedMessage);
        refreshAgentAppConnection();
        return;
    }
    const std::string command = installedHelperURL.string();
    agentAccessCommand = command;
    std::error_code ignored;
    agentAccessClaudeExtensionURL = claudeExtensionURL && fs::exists(*claudeExtensionURL, ignored)
                                        ? claudeExtensionURL
                                        : std::nullopt;
    agentAccessVSCodeInstallURL =
        services_.vscodeInstallURL ? services_.vscodeInstallURL(command) : std::nullopt;
    agentAccessEnabled = gate.isEnabled();
    agentAccessMessage = std::string();
    refreshAgentAppConnection();
}

void AgentAccessSettings::setAgentAccessEnabled(bool enabled) {
    if (!agentAccessGate || agentAccessCommand.get().empty()) {
        agentAccessEnabled = false;
        agentAccessMessage = std::string(preparationFailedMessage);
        return;
    }
    try {
        agentAccessGate->setEnabled(enabled);
    } catch (const std::exception&) {
        agentAccessEnabled = agentAccessGate->isEnabled();
        agentAccessMessage = std::string(updateFailedMessage);
        return;
    }
    agentAccessEnabled = enabled;
    agentAccessMessage = std::string();
}

void AgentAccessSettings::refreshAgentAppConnection() {
    if (!agentAccessGate) {
        return;
    }
    AgentAppConnection state = AgentAppConnection::notConnected;
    if (agentAccessGate->hasConnectedClient()) {
        state = AgentAppConnection::connected;
    } else if (agentAccessHelperURL && services_.helperIsRunning &&
               services_.helperIsRunning(*agentAccessHelperURL)) {
        try {
            agentAccessGate->recordClientConnection();
        } catch (const std::exception&) {
        }
        state = AgentAppConnection::connected;
    }
    if (state != agentAppConnection.get()) {
        agentAppConnection = state;
    }
}

} // namespace vell
