#include "VellQwenRuntime/Tokenizer/TokenizerError.hpp"

namespace vell {

TokenizerError::TokenizerError(Kind kind, std::string detail)
    : QwenRuntimeError(DiagnosticCause::Reason::modelTokenizerInvalid,
                       "Invalid tokenizer format: " + detail),
      kind_(kind), detail_(std::move(detail)) {}

TokenizerError TokenizerError::invalidFormat(std::string detail) {
    return TokenizerError(Kind::invalidFormat, std::move(detail));
}

} // namespace vell
