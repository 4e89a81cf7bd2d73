// Loading and unloading of the recogniser: an installed folder and the model identifier give a
// ready model; unloading frees its weights.

#include "VellQwenRuntime/Decoding/ASRModelSize.hpp"
#include "VellQwenRuntime/ModelLoading/ClearParameters.hpp"
#include "VellQwenRuntime/ModelLoading/Qwen3ASRLoadError.hpp"
#include "VellQwenRuntime/Transcription/Qwen3ASRModel.hpp"
#include "VellQwenRuntime/WeightLoading/WeightLoader.hpp"

#include <system_error>

namespace vell {

namespace {

void progress(const Qwen3ASRModel::ProgressHandler& handler, double fraction,
              const std::string& message) {
    if (handler)
        handler(fraction, message);
}

std::int64_t parameterBytes(const tensor::nn::Module& module) {
    std::int64_t bytes = 0;
    for (const auto& [path, value] : module.parameters())
        bytes += static_cast<std::int64_t>(value.nbytes());
    return bytes;
}

// The files loading needs, checked in this order before anything is read.
void requireFiles(const std::filesystem::path& directory) {
    for (const char* required : {"model.safetensors", "vocab.json", "merges.txt"}) {
        std::error_code error;
        if (!std::filesystem::exists(directory / required, error))
            throw Qwen3ASRLoadError::missingFile(required);
    }
}

} // namespace

std::unique_ptr<Qwen3ASRModel> Qwen3ASRModel::load(const std::string& modelID,
                                                   const std::filesystem::path& directory,
                                                   const ProgressHandler& progressHandler) {
    requireFiles(directory);
    const ASRModelSize size = ASRModelSize::detect(modelID);
    return load(size.audioConfig(), size.textConfig(ASRModelSize::detectBits(modelID)), directory,
                progressHandler);
}

std::unique_ptr<Qwen3ASRModel> Qwen3ASRModel::load(const Qwen3AudioEncoderConfig& audioConfig,
                                                   const TextDecoderConfig& textConfig,
                                                   const std::filesystem::path& directory,
                                                   const ProgressHandler& progressHandler) {
    requireFiles(directory);
    auto model = std::make_unique<Qwen3ASRModel>(audioConfig, textConfig);

    progress(progressHandler, 0.1, "Loading tokenizer");
    auto tokenizer = std::make_shared<Qwen3Tokenizer>();
    tokenizer->load(directory / "vocab.json");
    model->tokenizer = std::move(tokenizer);

    progress(progressHandler, 0.2, "Loading audio encoder");
    WeightLoader::loadWeights(*model->audioEncoder, directory);

    progress(progressHandler, 0.65, "Loading text decoder");
    auto decoder = std::make_shared<QuantizedTextModel>(model->textConfig);
    WeightLoader::loadTextDecoderWeights(*decoder, directory);
    model->textDecoder = std::move(decoder);

    progress(progressHandler, 1.0, "Ready");
    return model;
}

void Qwen3ASRModel::unload() {
    if (!isLoaded_)
        return;
    clearParameters(*audioEncoder);
    if (textDecoder)
        clearParameters(*textDecoder);
    isLoaded_ = false;
}

std::int64_t Qwen3ASRModel::memoryFootprint() const {
    if (!isLoaded_)
        return 0;
    std::int64_t bytes = parameterBytes(*audioEncoder);
    if (textDecoder)
        bytes += parameterBytes(*textDecoder);
    return bytes;
}

} // namespace vell
