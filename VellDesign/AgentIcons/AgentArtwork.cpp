#include "VellDesign/AgentIcons/AgentArtwork.hpp"

#include <algorithm>

namespace vell::design {

const std::vector<ArtworkFile>& connectionArtworkFiles() {
    static const std::vector<ArtworkFile> files{
        {"claude", "claude", "png", "Onboarding/Dock", false},
        {"chatgpt", "chatgpt", "png", "Onboarding/Dock", false},
        {"cursor", "cursor", "png", "Onboarding/Dock", false},
        {"vscode", "vscode", "png", "Onboarding/Dock", false},
        {"perplexity", "perplexity", "png", "Connections", true},
        {"google-calendar", "google-calendar", "ico", "Connections", false},
    };
    return files;
}

std::optional<std::string_view> artworkKey(AgentAccessClient client) {
    switch (client) {
    case AgentAccessClient::openAI:
    case AgentAccessClient::codex:
        return "chatgpt";
    case AgentAccessClient::claude:
        return "claude";
    case AgentAccessClient::perplexity:
        return "perplexity";
    case AgentAccessClient::cursor:
        return "cursor";
    case AgentAccessClient::vscode:
        return "vscode";
    case AgentAccessClient::other:
        return std::nullopt;
    }
    return std::nullopt;
}

ArtworkSize menuImageSize(ArtworkSize loaded) {
    const double longer = std::max(loaded.width, loaded.height);
    if (longer <= 0) {
        return loaded;
    }
    const double f = 18 / longer;
    return {loaded.width * f, loaded.height * f};
}

BareMarkTileGeometry bareMarkTile(double cellSize) {
    const double tile = 0.8 * cellSize;
    return {tile, 0.225 * tile, 0.62 * tile};
}

} // namespace vell::design
