#pragma once

// How the app model makes an engine for a model identifier and its installed folder. A factory
// gives nothing when it has no engine for the identifier; it never loads a model (an engine
// loads when it is prepared). Main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vell {

class ASREngine;
class DiarizationEngine;
class DictationCleanupEngine;

using OptionalFolder = std::optional<std::filesystem::path>;

// model identifier, model folder, auxiliary vocabulary folder, decoder-biasing vocabulary folder.
using ASREngineFactory = std::function<std::shared_ptr<ASREngine>(
    const std::string&, const OptionalFolder&, const OptionalFolder&, const OptionalFolder&)>;
using DiarizationEngineFactory =
    std::function<std::shared_ptr<DiarizationEngine>(const std::string&, const OptionalFolder&)>;
using CleanupEngineFactory = std::function<std::shared_ptr<DictationCleanupEngine>(
    const std::string&, const std::filesystem::path&)>;

// The recognition catalogs the default factory asks, in its order. Each may be empty.
struct RecognitionCatalogs {
    // The on-device models: all four arguments.
    ASREngineFactory onDevice;
    // The Qwen models, for an installed folder.
    std::function<std::shared_ptr<ASREngine>(const std::string&, const std::filesystem::path&)>
        qwen;
    // The Cohere models, for an installed folder; nothing for an identifier it does not know.
    std::function<std::shared_ptr<ASREngine>(const std::string&, const std::filesystem::path&)>
        cohere;
};

// The on-device catalog's engine as is; without one and without a folder, nothing; else the
// Qwen catalog's, then the Cohere catalog's engine for the folder.
ASREngineFactory defaultRecognitionFactory(RecognitionCatalogs catalogs);

// Only for the clean-up model's identifier, exactly as written: `makeEngine` for the folder.
CleanupEngineFactory defaultCleanupFactory(
    std::function<std::shared_ptr<DictationCleanupEngine>(const std::filesystem::path&)>
        makeEngine);

} // namespace vell
