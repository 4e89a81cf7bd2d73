#include "VellPlatform/SpeechEngine/LinuxSpeechEngine.hpp"

#include "VellCore/Models/HostEnvironment.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngineErrors.hpp"

#include <array>

namespace vell::platform {

std::exception_ptr compiledBundleUnavailable() {
    // This machine's own facts say why: the same sentence the model catalog shows.
    const HostEnvironment host;
    return std::make_exception_ptr(SpeechRecognizerError(
        SpeechRecognizerFailure::modelLoadFailed,
        host.runtime(ModelRuntimeKind::coreML).unavailableReason.value_or("")));
}

Task<std::shared_ptr<ParakeetModelSet>>
LinuxSpeechEngine::loadParakeetModels(std::filesystem::path, ParakeetModelVersion) {
    std::rethrow_exception(compiledBundleUnavailable());
    co_return nullptr;
}

Task<std::shared_ptr<ParakeetRecognizer>>
LinuxSpeechEngine::makeRecognizer(RecognizerSettings, std::shared_ptr<ParakeetModelSet>) {
    std::rethrow_exception(compiledBundleUnavailable());
    co_return nullptr;
}

std::optional<SpeechLanguage> LinuxSpeechEngine::language(std::string_view code) const {
    static constexpr std::array<std::string_view, 25> known = {
        "bg", "hr", "cs", "da", "nl", "en", "et", "fi", "fr", "de", "el", "hu", "it",
        "lv", "lt", "mt", "pl", "pt", "ro", "ru", "sk", "sl", "es", "sv", "uk"};
    for (std::string_view entry : known) {
        if (entry == code) {
            return SpeechLanguage{std::string(code)};
        }
    }
    return std::nullopt;
}

Task<std::shared_ptr<CTCModelSet>> LinuxSpeechEngine::loadCTCModels(std::filesystem::path) {
    std::rethrow_exception(compiledBundleUnavailable());
    co_return nullptr;
}

Task<std::shared_ptr<CTCTokenizer>> LinuxSpeechEngine::loadCTCTokenizer(std::filesystem::path) {
    std::rethrow_exception(compiledBundleUnavailable());
    co_return nullptr;
}

std::shared_ptr<KeywordSpotter> LinuxSpeechEngine::makeKeywordSpotter(std::shared_ptr<CTCModelSet>,
                                                                      std::int64_t) {
    std::rethrow_exception(compiledBundleUnavailable());
}

Task<std::shared_ptr<VocabularyRescorer>>
LinuxSpeechEngine::makeVocabularyRescorer(std::shared_ptr<KeywordSpotter>,
                                          VocabularyContextSettings, VocabularyRescorerSettings,
                                          std::filesystem::path) {
    std::rethrow_exception(compiledBundleUnavailable());
    co_return nullptr;
}

RescueSimilarities LinuxSpeechEngine::defaultRescueSimilarities() const {
    return {};
}

std::shared_ptr<LSEENDModel> LinuxSpeechEngine::loadLSEENDModel(const std::filesystem::path&,
                                                                ComputeUnits) {
    std::rethrow_exception(compiledBundleUnavailable());
}

std::shared_ptr<LSEENDDiarizer>
LinuxSpeechEngine::makeLSEENDDiarizer(std::shared_ptr<LSEENDModel>) {
    std::rethrow_exception(compiledBundleUnavailable());
}

Task<std::shared_ptr<NemotronModels>>
LinuxSpeechEngine::loadNemotronModels(NemotronConfiguration, std::filesystem::path, ComputeUnits) {
    std::rethrow_exception(compiledBundleUnavailable());
    co_return nullptr;
}

std::shared_ptr<NemotronDiarizer>
LinuxSpeechEngine::makeNemotronDiarizer(const NemotronConfiguration&,
                                        std::shared_ptr<NemotronModels>) {
    std::rethrow_exception(compiledBundleUnavailable());
}

std::unique_ptr<DiskBackedSampleSource>
LinuxSpeechEngine::openSampleSource(const std::filesystem::path&, double) {
    std::rethrow_exception(compiledBundleUnavailable());
}

Task<std::shared_ptr<OfflineDiarizerModels>>
LinuxSpeechEngine::loadOfflineDiarizerModels(std::optional<std::filesystem::path>) {
    std::rethrow_exception(compiledBundleUnavailable());
    co_return nullptr;
}

std::shared_ptr<OfflineDiarizer>
LinuxSpeechEngine::makeOfflineDiarizer(std::shared_ptr<OfflineDiarizerModels>) {
    std::rethrow_exception(compiledBundleUnavailable());
}

Task<void> LinuxSpeechEngine::loadCompiledModel(std::filesystem::path, ComputeUnits) {
    std::rethrow_exception(compiledBundleUnavailable());
    co_return;
}

Task<std::shared_ptr<VoiceActivityManager>>
LinuxSpeechEngine::loadVoiceActivityManager(std::filesystem::path, ComputeUnits) {
    std::rethrow_exception(compiledBundleUnavailable());
    co_return nullptr;
}

Task<std::vector<float>> LinuxSpeechEngine::resampleFile(std::filesystem::path) {
    std::rethrow_exception(compiledBundleUnavailable());
    co_return std::vector<float>{};
}

} // namespace vell::platform
