#pragma once

// The whole Cohere Transcribe network with its tokenizer and audio front end. `transcribe` turns
// one bounded window of mono samples into text: log-mel features, the conformer encoder, an
// optional bridge projection, then greedy decoding with the transformer decoder and its key/value
// cache from the fixed nine-token prompt to the end-of-text token, each choice going through
// dictionary fusion when a dictionary is given.
//
// `load` turns an installed model folder into a ready model, checking everything that can be
// wrong with it (files, configuration, tokenizer, every parameter's presence, shape and type)
// before it returns, so that a transcription never meets a half-usable model.
//
// Threading: `transcribe` is synchronous and one window runs at a time per model (the runtime
// lease serialises them; the encoder caches its positional table). `load` is synchronous.

#include "VellCohereRuntime/AudioFrontend/CohereAudioFrontend.hpp"
#include "VellCohereRuntime/Config/CohereTranscribeConfig.hpp"
#include "VellCohereRuntime/Language/CohereLanguage.hpp"
#include "VellCohereRuntime/Tokenizer/CohereTranscribeTokenizer.hpp"
#include "VellTensor/NN/Module.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class CoherePreparedDictionary;

struct CohereDecodeResult {
    std::string text;
    bool dictionaryUsed = false;
    std::optional<std::string> dictionaryFailure;
    double dictionaryDuration = 0; // seconds
};

class CohereTranscribeModel : public tensor::nn::Module {
public:
    using CancellationTest = std::function<bool()>;

    CohereTranscribeModel(CohereTranscribeConfig config, CohereTranscribeTokenizer tokenizer);
    std::string_view kind() const override { return "CohereTranscribeModel"; }

    // Throws CancellationError, CohereTranscribeError (invalidAudio, invalidTokenizer,
    // tokenLimitReached). A silent or empty window returns an empty result at once.
    CohereDecodeResult transcribe(const std::vector<float>& samples, CohereLanguage language,
                                  std::shared_ptr<const CoherePreparedDictionary> dictionary,
                                  std::int64_t maximumTokens, const CancellationTest& shouldCancel);
    std::string transcribe(const std::vector<float>& samples, CohereLanguage language,
                           std::int64_t maximumTokens, const CancellationTest& shouldCancel);

    // Loads the production model shape.
    static std::unique_ptr<CohereTranscribeModel> load(const std::filesystem::path& directory,
                                                       const CancellationTest& isCancelled = {});
    // Loads a folder whose configuration must equal `expected` in every checked value (tests run
    // tiny models this way).
    static std::unique_ptr<CohereTranscribeModel> load(const std::filesystem::path& directory,
                                                       const CohereTranscribeConfig& expected,
                                                       const CancellationTest& isCancelled);

    // Throws invalidQuantization unless bits 5 or 8, group size 64 and mode absent or "affine".
    static void validateQuantization(const std::optional<CohereMLXQuantization>& quantization);
    // validateQuantization, then model type and every size against `expected`.
    static void validateConfiguration(
        const CohereTranscribeConfig& config,
        const CohereTranscribeConfig& expected = CohereTranscribeConfig::production());

    const CohereTranscribeConfig& config() const { return config_; }
    const CohereTranscribeTokenizer& tokenizer() const { return tokenizer_; }
    const CohereAudioFrontend& frontend() const { return frontend_; }

private:
    CohereTranscribeConfig config_;
    CohereTranscribeTokenizer tokenizer_;
    CohereAudioFrontend frontend_;
};

} // namespace vell
