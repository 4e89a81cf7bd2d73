#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace vell::ModelManifestCatalog {

namespace fs = std::filesystem;

namespace {

std::string describe(const CouplingFailure::Payload& payload) {
    struct Describer {
        std::string operator()(const CouplingFailure::DuplicateModel& c) const {
            return "model " + c.modelID + " is declared more than once";
        }
        std::string operator()(const CouplingFailure::UnknownModel& c) const {
            return "unknown model " + c.modelID;
        }
        std::string operator()(const CouplingFailure::MissingResource& c) const {
            return c.owner + " refers to missing resource " + c.resource;
        }
        std::string operator()(const CouplingFailure::DuplicateResource& c) const {
            return c.owner + " declares " + c.resource + " more than once";
        }
        std::string operator()(const CouplingFailure::Cycle& c) const {
            std::string text = "coupling cycle ";
            for (std::size_t i = 0; i < c.modelIDs.size(); ++i) {
                text += (i == 0 ? "" : " -> ") + c.modelIDs[i];
            }
            return text;
        }
    };
    return std::visit(Describer{}, payload);
}

// One depth-first walk from a root; the walk state lives for one call only.
class CouplingWalk {
public:
    explicit CouplingWalk(const ManifestsByID& manifests) : manifests_(manifests) {}

    std::vector<ModelManifest> run(std::string_view root) {
        if (manifests_.empty() || manifests_.find(root) == manifests_.end()) {
            throw CouplingFailure(CouplingFailure::UnknownModel{std::string(root)});
        }
        visit(std::string(root), std::nullopt);
        return std::move(order_);
    }

private:
    void visit(const std::string& id, const std::optional<std::string>& owner) {
        if (auto onPath = std::find(path_.begin(), path_.end(), id); onPath != path_.end()) {
            std::vector<std::string> cycle(onPath, path_.end());
            cycle.push_back(id);
            throw CouplingFailure(CouplingFailure::Cycle{std::move(cycle)});
        }
        if (visited_.contains(id)) {
            return;
        }
        const auto found = manifests_.find(id);
        if (found == manifests_.end()) {
            throw CouplingFailure(CouplingFailure::MissingResource{owner.value_or(""), id});
        }
        path_.push_back(id);
        order_.push_back(found->second);
        std::set<std::string> listed;
        for (const auto& resource : found->second.resolvedCoupledResources()) {
            if (!listed.insert(resource.modelID).second) {
                throw CouplingFailure(CouplingFailure::DuplicateResource{id, resource.modelID});
            }
            visit(resource.modelID, id);
        }
        path_.pop_back();
        visited_.insert(id);
    }

    const ManifestsByID& manifests_;
    std::vector<std::string> path_;
    std::set<std::string> visited_;
    std::vector<ModelManifest> order_;
};

std::string readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::system_error(errno ? errno : EIO, std::generic_category(),
                                "The file could not be opened");
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad()) {
        throw std::system_error(EIO, std::generic_category(), "The file could not be read");
    }
    return contents.str();
}

bool existsAt(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

} // namespace

CouplingFailure::CouplingFailure(Payload payload)
    : Error(describe(payload)), payload_(std::move(payload)) {}

LoadFailure LoadFailure::undecodable(std::string fileName, std::string errorDescription) {
    return {Case::undecodable,
            "Manifest " + fileName + " could not be decoded: " + errorDescription};
}

LoadFailure LoadFailure::invalidCoupling(std::string couplingDescription) {
    return {Case::invalidCoupling,
            "The bundled model relationship graph is invalid: " + couplingDescription};
}

LoadFailure LoadFailure::resourceDirectoryMissing() {
    return {Case::resourceDirectoryMissing,
            "The bundled ModelManifests resource directory is missing."};
}

std::vector<fs::path> resourceCandidates() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) {
        return {};
    }
    const fs::path folder = executable.parent_path();
    return {folder, (folder.parent_path() / "share" / "vell-one").lexically_normal()};
}

std::optional<fs::path> manifestDirectory(const std::vector<fs::path>& candidates) {
    std::vector<fs::path> roots;
    for (const auto& candidate : candidates) {
        roots.push_back(candidate);
        roots.push_back(candidate.parent_path());
    }
    for (const auto& root : roots) {
        for (const fs::path& path :
             {root / "ModelManifests", root / "Vell_VellModelStore.bundle" / "ModelManifests"}) {
            if (existsAt(path)) {
                return path;
            }
        }
    }
    return std::nullopt;
}

std::vector<ModelManifest> loadBundled() {
    return loadBundled(resourceCandidates());
}

std::vector<ModelManifest> loadBundled(const std::vector<fs::path>& candidates) {
    const auto directory = manifestDirectory(candidates);
    if (!directory) {
        throw LoadFailure::resourceDirectoryMissing();
    }
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(*directory, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".json") {
            files.push_back(it->path());
        }
    }
    if (error) {
        files.clear();
    }
    // Byte order of UTF-8 is the order of Unicode scalar values.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    std::vector<ModelManifest> manifests;
    for (const auto& file : files) {
        try {
            manifests.push_back(decodeJSON<ModelManifest>(readWhole(file)));
        } catch (const DecodingError& failure) {
            // The generic sentence of a decoding error does not help whoever fixes the file.
            throw LoadFailure::undecodable(file.filename().string(), failure.detailedDescription());
        } catch (const std::exception& failure) {
            throw LoadFailure::undecodable(file.filename().string(), failure.what());
        }
    }
    try {
        validateCoupling(manifests);
    } catch (const CouplingFailure& failure) {
        throw LoadFailure::invalidCoupling(failure.what());
    }
    return manifests;
}

ManifestsByID bundledByModelID() {
    return bundledByModelID(resourceCandidates());
}

ManifestsByID bundledByModelID(const std::vector<fs::path>& candidates) {
    ManifestsByID byID;
    for (auto& manifest : loadBundled(candidates)) {
        std::string id = manifest.modelID;
        byID.emplace(std::move(id), std::move(manifest));
    }
    return byID;
}

void validateCoupling(const std::vector<ModelManifest>& manifests) {
    ManifestsByID byID;
    for (const auto& manifest : manifests) {
        if (!byID.emplace(manifest.modelID, manifest).second) {
            throw CouplingFailure(CouplingFailure::DuplicateModel{manifest.modelID});
        }
    }
    for (const auto& manifest : manifests) {
        (void)CouplingWalk(byID).run(manifest.modelID);
    }
}

std::vector<ModelManifest> installationOrder(std::string_view modelID,
                                             const ManifestsByID& manifests) {
    return CouplingWalk(manifests).run(modelID);
}

std::set<std::string> coupledResourceModelIDs(std::string_view modelID,
                                              const ManifestsByID& manifests) {
    const auto order = CouplingWalk(manifests).run(modelID);
    std::set<std::string> ids;
    for (std::size_t i = 1; i < order.size(); ++i) {
        ids.insert(order[i].modelID);
    }
    return ids;
}

} // namespace vell::ModelManifestCatalog
