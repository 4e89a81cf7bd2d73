#pragma once

// The manifests shipped with the application (one JSON file per model in a "ModelManifests"
// resource folder) and the coupling graph between them: which models must be installed with a
// model, and in which order. Stateless; any thread. Loading reads files on the caller's thread.

#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Models/ModelManifest.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vell::ModelManifestCatalog {

inline constexpr std::string_view voiceActivityModelID = "vell.silero-vad-v6";
inline constexpr std::string_view dictationCleanupModelID = "vell.z1-eroz-mlx-4bit";
inline constexpr std::string_view dictationCleanupInstallDirectoryName = "Z1-eroz-MLX-4bit";

using ManifestsByID = std::map<std::string, ModelManifest, std::less<>>;

// Why the coupling graph is invalid; `what()` is the description.
class CouplingFailure : public Error {
public:
    struct DuplicateModel {
        std::string modelID;
        friend bool operator==(const DuplicateModel&, const DuplicateModel&) = default;
    };
    struct UnknownModel {
        std::string modelID;
        friend bool operator==(const UnknownModel&, const UnknownModel&) = default;
    };
    struct MissingResource {
        std::string owner, resource;
        friend bool operator==(const MissingResource&, const MissingResource&) = default;
    };
    struct DuplicateResource {
        std::string owner, resource;
        friend bool operator==(const DuplicateResource&, const DuplicateResource&) = default;
    };
    // The path from the first visit of the repeated model to its repetition, both included.
    struct Cycle {
        std::vector<std::string> modelIDs;
        friend bool operator==(const Cycle&, const Cycle&) = default;
    };
    using Payload =
        std::variant<DuplicateModel, UnknownModel, MissingResource, DuplicateResource, Cycle>;

    explicit CouplingFailure(Payload payload);
    const Payload& payload() const { return payload_; }
    friend bool operator==(const CouplingFailure& a, const CouplingFailure& b) {
        return a.payload_ == b.payload_;
    }

private:
    Payload payload_;
};

// Why the shipped manifests could not be loaded; `what()` is the description.
class LoadFailure : public Error {
public:
    enum class Case { undecodable, invalidCoupling, resourceDirectoryMissing };

    static LoadFailure undecodable(std::string fileName, std::string errorDescription);
    static LoadFailure invalidCoupling(std::string couplingDescription);
    static LoadFailure resourceDirectoryMissing();

    Case kind() const { return kind_; }

private:
    LoadFailure(Case kind, std::string message) : Error(std::move(message)), kind_(kind) {}
    Case kind_;
};

// The folders the resources are looked for in, most preferred first: the folder of the running
// executable, then the installed data folder beside it ("../share/vell-one"). Each candidate is
// tried as it is and through its parent.
std::vector<std::filesystem::path> resourceCandidates();

// The first existing "ModelManifests" (or "Vell_VellModelStore.bundle/ModelManifests") below a
// candidate or a candidate's parent, in candidate order.
std::optional<std::filesystem::path>
manifestDirectory(const std::vector<std::filesystem::path>& candidates);

// Every "*.json" file of the resource folder (extension matched case-sensitively), decoded in
// ascending order of file name, after the coupling graph was validated. A folder that cannot be
// listed gives an empty catalog; anything else that fails ends the load with a LoadFailure.
std::vector<ModelManifest> loadBundled();
std::vector<ModelManifest> loadBundled(const std::vector<std::filesystem::path>& candidates);
ManifestsByID bundledByModelID();
ManifestsByID bundledByModelID(const std::vector<std::filesystem::path>& candidates);

// Every identifier is declared once and every model's coupling walk succeeds.
void validateCoupling(const std::vector<ModelManifest>& manifests);

// `modelID` first, then its coupled resources depth-first in their listed order, each model
// once, at its first place.
std::vector<ModelManifest> installationOrder(std::string_view modelID,
                                             const ManifestsByID& manifests);

// The models reachable from `modelID` through coupled resources, itself excluded.
std::set<std::string> coupledResourceModelIDs(std::string_view modelID,
                                              const ManifestsByID& manifests);

} // namespace vell::ModelManifestCatalog
