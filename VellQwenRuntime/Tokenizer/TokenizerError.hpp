#pragma once

#include "VellQwenRuntime/Errors/QwenRuntimeError.hpp"

#include <string>

namespace vell {

// A tokenizer file of the wrong shape. Classified as an invalid tokenizer.
class TokenizerError : public QwenRuntimeError {
public:
    enum class Kind { invalidFormat };

    // "Invalid tokenizer format: " + detail.
    static TokenizerError invalidFormat(std::string detail);

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    TokenizerError(Kind kind, std::string detail);

    Kind kind_;
    std::string detail_;
};

} // namespace vell
