#pragma once

// The base of every error of the Qwen runtime (loading, tokenizer, weights, forced alignment,
// recognition): each error states the reason it is classified to when it is made, so that the
// classification (QwenFailureClassification) needs no list of the error types.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <string>
#include <utility>

namespace vell {

class QwenRuntimeError : public Error {
public:
    QwenRuntimeError(DiagnosticCause::Reason reason, std::string message)
        : Error(std::move(message)), reason_(reason) {}
    DiagnosticCause::Reason classifiedReason() const { return reason_; }

private:
    DiagnosticCause::Reason reason_;
};

} // namespace vell
