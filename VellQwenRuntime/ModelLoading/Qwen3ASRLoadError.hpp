#pragma once

#include "VellQwenRuntime/Errors/QwenRuntimeError.hpp"

#include <string>

namespace vell {

// An installed model folder that lacks a file loading needs.
class Qwen3ASRLoadError : public QwenRuntimeError {
public:
    enum class Case { missingFile };

    // "The installed Qwen model is missing <name>." — the bare file name, not a path.
    static Qwen3ASRLoadError missingFile(std::string fileName);

    Case errorCase() const noexcept { return Case::missingFile; }
    const std::string& fileName() const noexcept { return fileName_; }

private:
    explicit Qwen3ASRLoadError(std::string fileName);
    std::string fileName_;
};

} // namespace vell
