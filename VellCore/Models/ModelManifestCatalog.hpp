#pragma once

// The catalogue of the model manifests shipped with the application: the errors of loading
// them and of checking the coupling graph between models and their resources.

#include "VellCore/Foundation/Error.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vell {

struct ModelManifestCatalog {
    // Checking the coupling graph failed.
    class CouplingFailure : public Error {
    public:
        enum class Case { duplicateModel, unknownModel, missingResource, duplicateResource, cycle };

        static CouplingFailure duplicateModel(const std::string& id) {
            return {Case::duplicateModel, "model " + id + " is declared more than once"};
        }
        static CouplingFailure unknownModel(const std::string& id) {
            return {Case::unknownModel, "unknown model " + id};
        }
        static CouplingFailure missingResource(const std::string& owner,
                                               const std::string& resource) {
            return {Case::missingResource, owner + " refers to missing resource " + resource};
        }
        static CouplingFailure duplicateResource(const std::string& owner,
                                                 const std::string& resource) {
            return {Case::duplicateResource, owner + " declares " + resource + " more than once"};
        }
        static CouplingFailure cycle(const std::vector<std::string>& ids) {
            std::string joined;
            for (const std::string& id : ids) {
                joined += (joined.empty() ? "" : " -> ") + id;
            }
            return {Case::cycle, "coupling cycle " + joined};
        }

        Case errorCase() const { return case_; }

    private:
        CouplingFailure(Case errorCase, std::string message)
            : Error(std::move(message)), case_(errorCase) {}
        Case case_;
    };

    // Loading the shipped manifests failed.
    class LoadFailure : public Error {
    public:
        enum class Case { undecodable, invalidCoupling, resourceDirectoryMissing };

        static LoadFailure undecodable(const std::string& fileName,
                                       const std::string& description) {
            return {Case::undecodable,
                    "Manifest " + fileName + " could not be decoded: " + description};
        }
        static LoadFailure invalidCoupling(const std::string& description) {
            return {Case::invalidCoupling,
                    "The bundled model relationship graph is invalid: " + description};
        }
        static LoadFailure resourceDirectoryMissing() {
            return {Case::resourceDirectoryMissing,
                    "The bundled ModelManifests resource directory is missing."};
        }

        Case errorCase() const { return case_; }

    private:
        LoadFailure(Case errorCase, std::string message)
            : Error(std::move(message)), case_(errorCase) {}
        Case case_;
    };
};

} // namespace vell
