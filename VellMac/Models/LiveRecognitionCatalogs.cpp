#include "VellMac/Models/LiveRecognitionCatalogs.hpp"

#include "VellLocalASR/Catalog/LocalASRModelCatalog.hpp"
#include "VellLocalDiarization/Catalog/LocalDiarizationCatalog.hpp"
#include "VellQwenASR/Catalog/QwenASRModelCatalog.hpp"

namespace vell {

ASRModelRegistry::Catalogs liveRecognitionCatalogs(OnDeviceRecognitionEnvironment onDevice) {
    ASRModelRegistry::Catalogs catalogs;
    catalogs.onDevice = LocalASRModelCatalog::descriptors();
    catalogs.qwen = QwenASRModelCatalog::descriptors();
    // The Cohere recogniser joins once a manifest of its model ships with the build (the store
    // could not download it without one), so its slot stays empty.
    catalogs.engines.onDevice = [onDevice](const std::string& id, const OptionalFolder& model,
                                           const OptionalFolder& auxiliary,
                                           const OptionalFolder& turboBias) {
        return LocalASRModelCatalog::makeEngine(
            id, model, auxiliary, turboBias,
            ParakeetEngine::Environment{onDevice.speech, onDevice.target, onDevice.background,
                                        onDevice.clock});
    };
    catalogs.engines.qwen = [](const std::string& id, const std::filesystem::path& model) {
        return QwenASRModelCatalog::makeEngine(id, model);
    };
    return catalogs;
}

std::vector<DiarizationModelDescriptor> offeredDiarizationDescriptors(const HostEnvironment& host) {
    if (LocalDiarizationCatalog::unavailableReason(host)) {
        return {};
    }
    return LocalDiarizationCatalog::descriptors();
}

} // namespace vell
