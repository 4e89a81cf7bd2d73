#include "VellModelStore/Resolution/ShippedManifestPinning.hpp"

#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ModelStoreError.hpp"
#include "VellModelStore/Files/AtomicFile.hpp"
#include "VellModelStore/Resolution/ModelManifestResolver.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace vell::ShippedManifestPinning {

namespace fs = std::filesystem;

Task<std::vector<Outcome>> pinFolder(fs::path folder, const ModelManifestResolver& resolver) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".json") {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<Outcome> outcomes;
    for (const auto& file : files) {
        Outcome outcome{file.filename().string(), std::nullopt, std::nullopt};
        std::optional<ModelManifest> shipped;
        try {
            const auto contents = AtomicFile::read(file);
            if (!contents) {
                throw std::runtime_error("The file could not be read.");
            }
            shipped = decodeJSON<ModelManifest>(*contents);
        } catch (const DecodingError& failure) {
            outcome.failure = failure.detailedDescription();
        } catch (const std::exception& failure) {
            outcome.failure = failure.what();
        }
        if (shipped && !shipped->pinned) {
            std::optional<std::string> failed;
            try {
                ModelManifest pinned = co_await resolver.complete(*shipped);
                const std::string text = nlohmann::json::parse(encodeJSON(pinned)).dump(2) + "\n";
                files::writeAtomically(file, text, 0644);
                outcome.pinned = std::move(pinned);
            } catch (const ModelStoreError& failure) {
                // The user's sentence alone ("Waiting for the network.") hides what went wrong.
                failed =
                    std::string(failure.what()) + " [" + std::string(failure.classification()) +
                    (failure.get<ModelStoreError::Transport>()
                         ? " " + std::to_string(failure.get<ModelStoreError::Transport>()->code)
                         : std::string()) +
                    "]";
            } catch (const std::exception& failure) {
                failed = failure.what();
            }
            outcome.failure = failed;
        }
        outcomes.push_back(std::move(outcome));
    }
    co_return outcomes;
}

} // namespace vell::ShippedManifestPinning
