#pragma once
// The artwork of the outside applications the connection screens show: which file each key
// loads, which key each agent application uses, and the menu-size scaling. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell::design {

enum class AgentAccessClient { openAI, claude, perplexity, codex, cursor, vscode, other };

struct ArtworkFile {
    std::string_view key;
    std::string_view name;
    std::string_view extension;
    std::string_view subfolder;
    bool isTemplate; // tinted by its context
};
// The six artwork files in load order; a complete set has exactly these.
const std::vector<ArtworkFile>& connectionArtworkFiles();
std::optional<std::string_view> artworkKey(AgentAccessClient client);

struct ArtworkSize {
    double width, height;
    friend bool operator==(const ArtworkSize&, const ArtworkSize&) = default;
};
// The longer side becomes 18 points, the aspect ratio kept.
ArtworkSize menuImageSize(ArtworkSize loaded);

// The bare-mark tile of a cell: tile side, corner radius and glyph side.
struct BareMarkTileGeometry {
    double tile, radius, glyph;
};
BareMarkTileGeometry bareMarkTile(double cellSize);

} // namespace vell::design
