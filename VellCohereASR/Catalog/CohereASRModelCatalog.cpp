#include "VellCohereASR/Catalog/CohereASRModelCatalog.hpp"

#include "VellCohereASR/Engine/CohereASREngine.hpp"
#include "VellCore/Models/HostEnvironment.hpp"
#include "VellCore/Models/ModelIDs.hpp"

namespace vell::CohereASRModelCatalog {

namespace {

VocabularyCapabilities vocabularyCapabilities() {
    VocabularyStrategyDescriptor strategy;
    strategy.mechanism = VocabularyMechanism::decoderBiasing;
    strategy.maturity = VocabularyStrategyMaturity::beta;
    strategy.encoderReuse = VocabularyEncoderReuse::sharedEncoderOutput;
    strategy.detail = "Experimental Dictionary assistance, measured on a small English corpus.";
    return VocabularyCapabilities{VocabularyMechanism::decoderBiasing, {strategy}, true};
}

ASRModelDescriptor make(const HostEnvironment::RuntimeFacts& runtime) {
    ASRModelDescriptor descriptor;
    descriptor.id = std::string(ASRModelIDs::cohereTranscribeMLX5Bit);
    descriptor.displayName = "Cohere Transcribe";
    descriptor.detail = "Transcription across 13 languages. Choose the spoken language. "
                        "Experimental Dictionary assistance.";
    descriptor.highlight = "Most accurate";
    // The model runs on our tensor runtime; the host says where that is and what it needs.
    descriptor.runtime = "On-device \u00B7 " + runtime.label;
    descriptor.languages = {"13 languages"};
    descriptor.vocabularySupport = VocabularySupport::nativeDecoderBiasing;
    descriptor.vocabularyCapabilities = vocabularyCapabilities();
    descriptor.isStreaming = false;
    descriptor.approximateDownloadBytes = 1'736'052'409;
    descriptor.performanceProfile =
        ASRPerformanceProfile{39.82, ASRErrorRate::word(5.42), "English"};
    std::vector<std::string> names;
    for (const auto language : supportedLanguages()) {
        names.emplace_back(cohere_language::displayName(language));
    }
    descriptor.supportedLanguages = std::move(names);
    descriptor.isRecommended = false;
    if (runtime.appliesPlatformRequirements) {
        descriptor.minimumMacOSMajorVersion = 15;
    }
    descriptor.recommendedMemoryBytes = std::int64_t{16} << 30;
    descriptor.unavailableReason = runtime.unavailableReason;
    return descriptor;
}

} // namespace

const std::vector<CohereLanguage>& supportedLanguages() {
    static const std::vector<CohereLanguage> languages = [] {
        std::vector<CohereLanguage> kept;
        for (const auto language : cohere_language::allCases) {
            if (cohere_language::rawValue(language) != "ja") {
                kept.push_back(language);
            }
        }
        return kept;
    }();
    return languages;
}

const std::vector<ASRModelDescriptor>& descriptors() {
    static const std::vector<ASRModelDescriptor> all = {
        make(HostEnvironment::current().runtime(ModelRuntimeKind::mlx))};
    return all;
}

std::optional<ASRModelDescriptor> descriptor(std::string_view id) {
    for (const auto& candidate : descriptors()) {
        if (candidate.id == id) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::shared_ptr<ASREngine> makeEngine(std::string_view modelID,
                                      const std::filesystem::path& modelDirectory) {
    auto found = descriptor(modelID);
    if (!found) {
        return nullptr;
    }
    return std::make_shared<CohereASREngine>(std::move(*found), modelDirectory);
}

} // namespace vell::CohereASRModelCatalog
