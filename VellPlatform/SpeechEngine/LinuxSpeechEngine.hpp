#pragma once

// The speech engine on Linux. The recognisers and the CTC vocabulary model ship as the other
// platform's compiled model bundles, which nothing on Linux can run: every load fails with the
// engine's `modelLoadFailed` error and the system's sentence for such models, which the
// adapters pass on through their own failure roads. It never pretends to have loaded anything.

#include "VellPlatform/SpeechEngine/SpeechEngine.hpp"

namespace vell::platform {

class LinuxSpeechEngine final : public SpeechEngine {
public:
    // Nothing to switch: this engine never fetches anything.
    void setModelHubOffline(bool) override {}

    Task<std::shared_ptr<ParakeetModelSet>> loadParakeetModels(std::filesystem::path directory,
                                                               ParakeetModelVersion) override;
    Task<std::shared_ptr<ParakeetRecognizer>>
        makeRecognizer(RecognizerSettings, std::shared_ptr<ParakeetModelSet>) override;
    std::optional<SpeechLanguage> language(std::string_view code) const override;

    Task<std::shared_ptr<CTCModelSet>> loadCTCModels(std::filesystem::path directory) override;
    Task<std::shared_ptr<CTCTokenizer>> loadCTCTokenizer(std::filesystem::path directory) override;
    std::shared_ptr<KeywordSpotter> makeKeywordSpotter(std::shared_ptr<CTCModelSet>,
                                                       std::int64_t) override;
    Task<std::shared_ptr<VocabularyRescorer>>
        makeVocabularyRescorer(std::shared_ptr<KeywordSpotter>, VocabularyContextSettings,
                               VocabularyRescorerSettings, std::filesystem::path) override;
    RescueSimilarities defaultRescueSimilarities() const override;
    // Nothing reaches it: every model of this engine fails to load first.
    Task<std::vector<float>> resampleFile(std::filesystem::path) override;

    std::shared_ptr<LSEENDModel> loadLSEENDModel(const std::filesystem::path&,
                                                 ComputeUnits) override;
    std::shared_ptr<LSEENDDiarizer> makeLSEENDDiarizer(std::shared_ptr<LSEENDModel>) override;

    NemotronConfiguration nemotronPreset() const override { return {}; }
    Task<std::shared_ptr<NemotronModels>>
        loadNemotronModels(NemotronConfiguration, std::filesystem::path, ComputeUnits) override;
    std::shared_ptr<NemotronDiarizer>
    makeNemotronDiarizer(const NemotronConfiguration&, std::shared_ptr<NemotronModels>) override;
    // Only the Nemotron road reads recordings this way, and it cannot run here.
    std::unique_ptr<DiskBackedSampleSource> openSampleSource(const std::filesystem::path&,
                                                             double) override;

    Task<std::shared_ptr<OfflineDiarizerModels>>
        loadOfflineDiarizerModels(std::optional<std::filesystem::path>) override;
    std::shared_ptr<OfflineDiarizer>
        makeOfflineDiarizer(std::shared_ptr<OfflineDiarizerModels>) override;
    Task<void> loadCompiledModel(std::filesystem::path, ComputeUnits) override;
    Task<std::shared_ptr<VoiceActivityManager>> loadVoiceActivityManager(std::filesystem::path,
                                                                         ComputeUnits) override;
};

// The error every load of a compiled model bundle fails with here.
std::exception_ptr compiledBundleUnavailable();

} // namespace vell::platform
