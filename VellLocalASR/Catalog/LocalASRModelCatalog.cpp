#include "VellLocalASR/Catalog/LocalASRModelCatalog.hpp"

#include "VellCore/Models/ModelIDs.hpp"

#include <array>

namespace vell::LocalASRModelCatalog {
namespace {

using Maturity = VocabularyStrategyMaturity;
using Reuse = VocabularyEncoderReuse;

const std::vector<std::string> europeanLanguages = {
    "Bulgarian",  "Croatian", "Czech",   "Danish",     "Dutch",     "English", "Estonian",
    "Finnish",    "French",   "German",  "Greek",      "Hungarian", "Italian", "Latvian",
    "Lithuanian", "Maltese",  "Polish",  "Portuguese", "Romanian",  "Russian", "Slovak",
    "Slovenian",  "Spanish",  "Swedish", "Ukrainian"};

VocabularyStrategyDescriptor strategy(VocabularyMechanism mechanism, Maturity maturity, Reuse reuse,
                                      std::optional<std::string_view> resource,
                                      std::string detail) {
    return {mechanism, maturity, reuse,
            resource ? std::optional<std::string>(std::string(*resource)) : std::nullopt,
            std::move(detail)};
}

const VocabularyStrategyDescriptor d1 = strategy(
    VocabularyMechanism::decoderBiasing, Maturity::beta, Reuse::sharedEncoderOutput,
    turboBiasModelID,
    "NeMo TurboBias 2.0 phrase fusion reuses the TDT encoder and decoder. A safe softmax bound "
    "skips the full-vocabulary joint whenever boosting cannot change the winner.");
const VocabularyStrategyDescriptor a1 =
    strategy(VocabularyMechanism::auxiliaryCTC, Maturity::beta, Reuse::none, auxiliaryCTCModelID,
             "Separate cached CTC encoder; inference runs alongside TDT.");
const VocabularyStrategyDescriptor a2 =
    strategy(VocabularyMechanism::auxiliaryCTC, Maturity::beta, Reuse::none, auxiliaryCTCModelID,
             "Separate English CTC evidence; language coverage must be benchmarked.");
const VocabularyStrategyDescriptor h1 = strategy(
    VocabularyMechanism::modelBundledCTCHead, Maturity::unavailable, Reuse::sharedEncoderOutput,
    std::nullopt,
    "The model bundles this CTC head, but the pinned on-device speech engine does not expose the "
    "shared encoder tensor through its public batch interface.");
const VocabularyStrategyDescriptor a3 =
    strategy(VocabularyMechanism::auxiliaryCTC, Maturity::beta, Reuse::none, auxiliaryCTCModelID,
             "Explicit compatibility route until true shared-head inference is public.");

ASRModelDescriptor parakeet(std::string_view id, std::string displayName, std::string detail,
                            std::optional<std::string> highlight, std::string languages,
                            VocabularySupport support, VocabularyCapabilities capabilities,
                            std::int64_t bytes, std::optional<ASRPerformanceProfile> profile,
                            std::vector<std::string> supported, std::optional<bool> recommended) {
    ASRModelDescriptor d;
    d.id = std::string(id);
    d.displayName = std::move(displayName);
    d.detail = std::move(detail);
    d.highlight = std::move(highlight);
    d.runtime = "On-device \u00b7 Core ML/ANE";
    d.languages = {std::move(languages)};
    d.vocabularySupport = support;
    d.vocabularyCapabilities = std::move(capabilities);
    d.isStreaming = false;
    d.approximateDownloadBytes = bytes;
    d.performanceProfile = std::move(profile);
    d.supportedLanguages = std::move(supported);
    d.isRecommended = recommended;
    return d;
}

std::vector<ASRModelDescriptor> specified() {
    const VocabularyCapabilities multilingual{VocabularyMechanism::auxiliaryCTC, {a2}, true};
    return {
        parakeet(
            ASRModelIDs::parakeetV2, "Parakeet English", "Fast, accurate English transcription.",
            "Lowest memory use", "English", VocabularySupport::nativeBatchCTC,
            {VocabularyMechanism::decoderBiasing, {d1, a1}, true}, 571'000'000,
            ASRPerformanceProfile{118.6, ASRErrorRate::word(6.05), "English"}, {"English"}, true),
        parakeet(ASRModelIDs::parakeetV3, "Parakeet Multilingual",
                 "Fast, accurate transcription across 25 European languages.", "Lowest memory use",
                 "25 European languages", VocabularySupport::nativeBatchCTC, multilingual,
                 590'000'000, ASRPerformanceProfile{102.33, ASRErrorRate::word(6.34), "English"},
                 europeanLanguages, true),
        parakeet(ASRModelIDs::parakeetUltra, "Parakeet Ultra",
                 "A newer Parakeet model for 25 European languages.", std::nullopt,
                 "25 European languages", VocabularySupport::nativeBatchCTC, multilingual,
                 735'000'000, std::nullopt, europeanLanguages, false),
        parakeet(ASRModelIDs::parakeetTDTCTC110M, "Parakeet Small English",
                 "Fast, lightweight English transcription.", "Fastest", "English",
                 VocabularySupport::nativeBatchCTC,
                 {VocabularyMechanism::auxiliaryCTC, {h1, a3}, true}, 335'000'000,
                 ASRPerformanceProfile{151.25, ASRErrorRate::word(7.49), "English"}, {"English"},
                 std::nullopt),
        parakeet(ASRModelIDs::parakeetJapanese, "Parakeet Japanese",
                 "Fast, accurate Japanese transcription.", std::nullopt, "Japanese",
                 VocabularySupport::unsupported, unsupportedVocabularyCapabilities(), 620'000'000,
                 ASRPerformanceProfile{76.18, ASRErrorRate::character(6.4), "Japanese"},
                 {"Japanese"}, true),
    };
}

} // namespace

const VocabularyCapabilities& unsupportedVocabularyCapabilities() {
    static const VocabularyCapabilities value{
        std::nullopt,
        {strategy(VocabularyMechanism::none, Maturity::unavailable, Reuse::none, std::nullopt,
                  "No model-native vocabulary path is available.")},
        false};
    return value;
}

std::vector<ASRModelDescriptor> descriptors(const HostEnvironment& host) {
    std::vector<ASRModelDescriptor> list = specified();
    const auto reason = host.runtime(ModelRuntimeKind::coreML).unavailableReason;
    for (ASRModelDescriptor& d : list) {
        d.unavailableReason = reason;
    }
    return list;
}

const std::vector<ASRModelDescriptor>& descriptors() {
    static const std::vector<ASRModelDescriptor> list = descriptors(HostEnvironment::current());
    return list;
}

std::optional<ASRModelDescriptor> descriptor(std::string_view id) {
    for (const ASRModelDescriptor& d : descriptors()) {
        if (d.id == id) {
            return d;
        }
    }
    return std::nullopt;
}

std::shared_ptr<ASREngine>
makeEngine(std::string_view modelID, const std::optional<std::filesystem::path>& modelDirectory,
           std::optional<std::filesystem::path> auxiliaryVocabularyDirectory,
           std::optional<std::filesystem::path> turboBiasVocabularyDirectory,
           ParakeetEngine::Environment environment) {
    std::optional<ASRModelDescriptor> found = descriptor(modelID);
    if (!found || !modelDirectory) {
        return nullptr;
    }
    static constexpr std::array<std::string_view, 5> parakeetIDs = {
        ASRModelIDs::parakeetV2, ASRModelIDs::parakeetV3, ASRModelIDs::parakeetUltra,
        ASRModelIDs::parakeetTDTCTC110M, ASRModelIDs::parakeetJapanese};
    if (std::find(parakeetIDs.begin(), parakeetIDs.end(), modelID) == parakeetIDs.end()) {
        return nullptr;
    }
    return std::make_shared<ParakeetEngine>(
        std::move(*found), *modelDirectory, std::move(auxiliaryVocabularyDirectory),
        std::move(turboBiasVocabularyDirectory), std::move(environment));
}

} // namespace vell::LocalASRModelCatalog
