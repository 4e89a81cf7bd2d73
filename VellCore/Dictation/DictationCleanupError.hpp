#pragma once

// Why a clean-up attempt was abandoned, and the error the clean-up model raises when it
// rejects its own output. The recognised transcript stays in place in every such case.

#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"

#include <optional>
#include <string_view>

namespace vell {

enum class DictationCleanupFailureReason {
    modelUnavailable,    // the clean-up model was not available
    preparationFailed,   // loading or preparing the model failed
    generationFailed,    // generation failed with an error that is not a rejection
    emptyOutput,         // nothing was left of the output after trimming white space
    controlEcho,         // the output repeated the model's internal controls
    excessiveChange,     // the output changed too much of the transcript
    repeatedText,        // the output contains repeated text
    outputLimit,         // generation reached its output limit
    oversizedInputToken, // the transcript holds a token too large to process
};

template <> struct RawValues<DictationCleanupFailureReason> {
    static constexpr std::pair<DictationCleanupFailureReason, std::string_view> table[] = {
        {DictationCleanupFailureReason::modelUnavailable, "modelUnavailable"},
        {DictationCleanupFailureReason::preparationFailed, "preparationFailed"},
        {DictationCleanupFailureReason::generationFailed, "generationFailed"},
        {DictationCleanupFailureReason::emptyOutput, "emptyOutput"},
        {DictationCleanupFailureReason::controlEcho, "controlEcho"},
        {DictationCleanupFailureReason::excessiveChange, "excessiveChange"},
        {DictationCleanupFailureReason::repeatedText, "repeatedText"},
        {DictationCleanupFailureReason::outputLimit, "outputLimit"},
        {DictationCleanupFailureReason::oversizedInputToken, "oversizedInputToken"},
    };
};

// The user-facing message of a reason ("The cleanup model returned no text.").
std::string_view message(DictationCleanupFailureReason reason);

// Raised by the clean-up model (its one case, a rejected output); `what()` is the reason's
// message.
class DictationCleanupError : public Error {
public:
    static DictationCleanupError rejectedOutput(DictationCleanupFailureReason reason) {
        return DictationCleanupError(reason);
    }
    DictationCleanupFailureReason failureReason() const noexcept { return reason_; }

private:
    explicit DictationCleanupError(DictationCleanupFailureReason reason);
    DictationCleanupFailureReason reason_;
};

} // namespace vell
