#include "VellQwenRuntime/ModelLoading/Qwen3ASRLoadError.hpp"

#include <utility>

namespace vell {

Qwen3ASRLoadError::Qwen3ASRLoadError(std::string fileName)
    : QwenRuntimeError(DiagnosticCause::Reason::modelFilesMissing,
                       "The installed Qwen model is missing " + fileName + "."),
      fileName_(std::move(fileName)) {}

Qwen3ASRLoadError Qwen3ASRLoadError::missingFile(std::string fileName) {
    return Qwen3ASRLoadError(std::move(fileName));
}

} // namespace vell
