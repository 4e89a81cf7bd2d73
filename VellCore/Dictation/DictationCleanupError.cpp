#include "VellCore/Dictation/DictationCleanupError.hpp"

#include <string>

namespace vell {
namespace {
using R = DictationCleanupFailureReason;
} // namespace

std::string_view message(DictationCleanupFailureReason reason) {
    switch (reason) {
    case R::modelUnavailable:
    case R::preparationFailed:
    case R::generationFailed:
        break;
    case R::emptyOutput:
        return "The cleanup model returned no text.";
    case R::controlEcho:
        return "The cleanup model repeated its internal controls.";
    case R::excessiveChange:
        return "The cleanup model changed too much of the transcript.";
    case R::repeatedText:
        return "The cleanup model produced repeated text.";
    case R::outputLimit:
        return "The cleanup model reached its output limit.";
    case R::oversizedInputToken:
        return "The transcript contains a token that is too large to process safely.";
    }
    return "The cleanup model could not produce a safe result.";
}

DictationCleanupError::DictationCleanupError(DictationCleanupFailureReason reason)
    : Error(std::string(vell::message(reason))), reason_(reason) {}

} // namespace vell
