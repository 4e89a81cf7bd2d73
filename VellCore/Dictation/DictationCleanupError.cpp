#include "VellCore/Dictation/DictationCleanupError.hpp"

#include "VellCore/Records/RawValueTable.hpp"

#include <string>

namespace vell {
namespace {
using R = DictationCleanupFailureReason;
constexpr std::pair<R, std::string_view> reasonNames[] = {
    {R::modelUnavailable, "modelUnavailable"},
    {R::preparationFailed, "preparationFailed"},
    {R::generationFailed, "generationFailed"},
    {R::emptyOutput, "emptyOutput"},
    {R::controlEcho, "controlEcho"},
    {R::excessiveChange, "excessiveChange"},
    {R::repeatedText, "repeatedText"},
    {R::outputLimit, "outputLimit"},
    {R::oversizedInputToken, "oversizedInputToken"},
};
} // namespace

std::string_view rawValue(DictationCleanupFailureReason reason) {
    return records_detail::rawValueIn(reasonNames, reason);
}

template <>
std::optional<DictationCleanupFailureReason>
fromRawValue<DictationCleanupFailureReason>(std::string_view text) {
    return records_detail::valueIn(reasonNames, text);
}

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
