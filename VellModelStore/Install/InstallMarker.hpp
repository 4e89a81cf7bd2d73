#pragma once

// The record ".vell-install.json" inside a model's live folder, written once the folder's files
// were verified: which revision of which model the folder holds and how many bytes it should
// have. JSON with sorted keys and the date as ISO 8601 text; every key is required on reading.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

struct ModelManifest;

struct InstallMarker {
    static constexpr std::string_view fileName = ".vell-install.json";

    std::string modelID;
    std::string assetRevision;
    std::string repositoryRevision;
    std::int64_t fileCount = 0;
    std::int64_t totalByteSize = 0;
    Date completedAt;
    // The files were found in place and proven by digest rather than downloaded.
    bool adopted = false;

    InstallMarker() = default;
    InstallMarker(std::string modelID, std::string assetRevision, std::string repositoryRevision,
                  std::int64_t fileCount, std::int64_t totalByteSize, Date completedAt,
                  bool adopted);
    // Identity, file count and total size taken from `manifest`.
    InstallMarker(const ModelManifest& manifest, Date completedAt, bool adopted);

    // Same model, revisions, file count and total size (date and adoption not compared).
    bool matches(const ModelManifest& manifest) const;
    // Same model and revisions (counts not compared).
    bool identifiesAssets(const ModelManifest& manifest) const;

    // The marker of `folder`; none when it is missing, unreadable or incomplete.
    static std::optional<InstallMarker> read(const std::filesystem::path& folder);
    // Writes the marker into `folder` atomically; throws the file system's error.
    void write(const std::filesystem::path& folder) const;

    friend bool operator==(const InstallMarker&, const InstallMarker&) = default;
};

void encode(JSONEncoder& encoder, const InstallMarker& marker);
void decode(const JSONDecoder& decoder, InstallMarker& marker);

} // namespace vell
