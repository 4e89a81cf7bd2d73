#include "VellMac/AppModel/EngineFactories.hpp"

#include "VellCore/Models/ModelIDs.hpp"

namespace vell {

ASREngineFactory defaultRecognitionFactory(RecognitionCatalogs catalogs) {
    return [catalogs = std::move(catalogs)](
               const std::string& modelID, const OptionalFolder& model,
               const OptionalFolder& auxiliary,
               const OptionalFolder& decoderBiasing) -> std::shared_ptr<ASREngine> {
        if (catalogs.onDevice) {
            if (auto engine = catalogs.onDevice(modelID, model, auxiliary, decoderBiasing)) {
                return engine;
            }
        }
        if (!model) {
            return nullptr;
        }
        if (catalogs.qwen) {
            if (auto engine = catalogs.qwen(modelID, *model)) {
                return engine;
            }
        }
        if (catalogs.cohere) {
            return catalogs.cohere(modelID, *model);
        }
        return nullptr;
    };
}

CleanupEngineFactory defaultCleanupFactory(
    std::function<std::shared_ptr<DictationCleanupEngine>(const std::filesystem::path&)>
        makeEngine) {
    return [makeEngine = std::move(makeEngine)](
               const std::string& modelID,
               const std::filesystem::path& folder) -> std::shared_ptr<DictationCleanupEngine> {
        if (modelID != CleanupModelIDs::s1MiniMLX4Bit || !makeEngine) {
            return nullptr;
        }
        return makeEngine(folder);
    };
}

} // namespace vell
