#include "VellQwenASR/Catalog/QwenASRModelCatalog.hpp"

#include "VellCore/Models/HostEnvironment.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellQwenASR/Catalog/QwenASRLanguage.hpp"
#include "VellQwenASR/Engine/QwenASREngine.hpp"

#include <string>

namespace vell::QwenASRModelCatalog {
namespace {

std::vector<std::string> languageNames() {
    std::vector<std::string> names;
    for (const QwenASRLanguage language : allCases<QwenASRLanguage>()) {
        names.emplace_back(displayName(language));
    }
    return names;
}

VocabularyCapabilities vocabularyCapabilities() {
    VocabularyStrategyDescriptor strategy;
    strategy.mechanism = VocabularyMechanism::promptBiasing;
    strategy.maturity = VocabularyStrategyMaturity::beta;
    strategy.encoderReuse = VocabularyEncoderReuse::none;
    strategy.detail = "Dictionary terms are supplied with the primary transcription request.";
    return VocabularyCapabilities{VocabularyMechanism::promptBiasing, {strategy}, true};
}

ASRModelDescriptor make(std::string_view id, std::string displayName, std::string detail,
                        std::int64_t downloadBytes, ASRPerformanceProfile profile,
                        std::int64_t memoryBytes, const HostEnvironment::RuntimeFacts& runtime) {
    ASRModelDescriptor descriptor;
    descriptor.id = std::string(id);
    descriptor.displayName = std::move(displayName);
    descriptor.detail = std::move(detail);
    // The models run on our tensor runtime; the host says where that is and what it needs.
    descriptor.runtime = "On-device \u00B7 " + runtime.label;
    descriptor.languages = {"30 languages"};
    descriptor.vocabularySupport = VocabularySupport::nativePromptBiasing;
    descriptor.vocabularyCapabilities = vocabularyCapabilities();
    descriptor.isStreaming = false;
    descriptor.approximateDownloadBytes = downloadBytes;
    descriptor.performanceProfile = std::move(profile);
    descriptor.supportedLanguages = languageNames();
    descriptor.isRecommended = false;
    if (runtime.appliesPlatformRequirements) {
        descriptor.minimumMacOSMajorVersion = 15;
    }
    descriptor.unavailableReason = runtime.unavailableReason;
    descriptor.recommendedMemoryBytes = memoryBytes;
    return descriptor;
}

} // namespace

const std::vector<ASRModelDescriptor>& descriptors() {
    static const HostEnvironment::RuntimeFacts runtime =
        HostEnvironment::current().runtime(ModelRuntimeKind::mlx);
    static const std::vector<ASRModelDescriptor> all = {
        make(ASRModelIDs::qwen3ASRZeroPoint6BMLX8Bit, "Qwen3 ASR",
             "Accurate transcription across 30 languages.", 1'010'770'073,
             ASRPerformanceProfile{52.36, ASRErrorRate::word(6.42), "English"},
             std::int64_t{8} << 30, runtime),
        make(ASRModelIDs::qwen3ASROnePoint7BMLX8Bit, "Qwen3 ASR Large",
             "Accurate transcription across 30 languages. Uses more memory than Qwen3 ASR.",
             2'467'854'870, ASRPerformanceProfile{24.6, ASRErrorRate::word(5.9), "English"},
             std::int64_t{24} << 30, runtime),
    };
    return all;
}

std::optional<ASRModelDescriptor> descriptor(std::string_view id) {
    for (const auto& candidate : descriptors()) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

std::optional<std::string_view> engineRepository(std::string_view modelID) {
    if (!descriptor(modelID))
        return std::nullopt;
    return modelID == ASRModelIDs::qwen3ASROnePoint7BMLX8Bit ? largeRepository : smallRepository;
}

std::shared_ptr<ASREngine> makeEngine(std::string_view modelID,
                                      const std::filesystem::path& modelDirectory) {
    std::optional<ASRModelDescriptor> found = descriptor(modelID);
    if (!found)
        return nullptr;
    const std::optional<std::string_view> repository = engineRepository(modelID);
    return std::make_shared<QwenASREngine>(std::move(*found), modelDirectory,
                                           std::string(*repository));
}

} // namespace vell::QwenASRModelCatalog
