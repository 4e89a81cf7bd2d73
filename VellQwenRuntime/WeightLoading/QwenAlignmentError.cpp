#include "VellQwenRuntime/WeightLoading/QwenAlignmentError.hpp"

namespace vell {

namespace {

using Reason = DiagnosticCause::Reason;

Reason reasonOf(QwenAlignmentError::Case errorCase) {
    switch (errorCase) {
    case QwenAlignmentError::Case::weightMismatch:
        return Reason::modelWeightsInvalid;
    case QwenAlignmentError::Case::missingWeightKeys:
    case QwenAlignmentError::Case::missingWeights:
        return Reason::modelFilesMissing;
    case QwenAlignmentError::Case::unloaded:
        return Reason::runtimeLoadFailed;
    case QwenAlignmentError::Case::invalidTiming:
    case QwenAlignmentError::Case::invalidInput:
    case QwenAlignmentError::Case::unencodableText:
        break;
    }
    return Reason::alignmentFailed;
}

const char* nameOf(QwenAlignmentError::Case errorCase) {
    switch (errorCase) {
    case QwenAlignmentError::Case::weightMismatch:
        return "weightMismatch";
    case QwenAlignmentError::Case::missingWeightKeys:
        return "missingWeightKeys";
    case QwenAlignmentError::Case::invalidTiming:
        return "invalidTiming";
    case QwenAlignmentError::Case::invalidInput:
        return "invalidInput";
    case QwenAlignmentError::Case::unencodableText:
        return "unencodableText";
    case QwenAlignmentError::Case::missingWeights:
        return "missingWeights";
    case QwenAlignmentError::Case::unloaded:
        break;
    }
    return "unloaded";
}

} // namespace

QwenAlignmentError::QwenAlignmentError(Case errorCase)
    : QwenRuntimeError(reasonOf(errorCase),
                       std::string("The operation could not be completed. (QwenAlignmentError.") +
                           nameOf(errorCase) + ")"),
      case_(errorCase) {}

QwenAlignmentError QwenAlignmentError::weightMismatch(std::string key,
                                                      std::vector<std::int64_t> expected,
                                                      std::vector<std::int64_t> actual) {
    QwenAlignmentError error(Case::weightMismatch);
    error.key_ = std::move(key);
    error.expected_ = std::move(expected);
    error.actual_ = std::move(actual);
    return error;
}

QwenAlignmentError QwenAlignmentError::missingWeightKeys(std::vector<std::string> keys) {
    QwenAlignmentError error(Case::missingWeightKeys);
    error.keys_ = std::move(keys);
    return error;
}

QwenAlignmentError QwenAlignmentError::invalidTiming(std::int64_t index, double start, double end,
                                                     double duration) {
    QwenAlignmentError error(Case::invalidTiming);
    error.index_ = index;
    error.start_ = start;
    error.end_ = end;
    error.duration_ = duration;
    return error;
}

QwenAlignmentError QwenAlignmentError::invalidInput() {
    return QwenAlignmentError(Case::invalidInput);
}
QwenAlignmentError QwenAlignmentError::unencodableText() {
    return QwenAlignmentError(Case::unencodableText);
}
QwenAlignmentError QwenAlignmentError::missingWeights() {
    return QwenAlignmentError(Case::missingWeights);
}
QwenAlignmentError QwenAlignmentError::unloaded() {
    return QwenAlignmentError(Case::unloaded);
}

} // namespace vell
