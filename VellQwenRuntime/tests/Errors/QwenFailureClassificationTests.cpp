#include "VellQwenRuntime/Errors/QwenFailureClassification.hpp"

#include "VellCore/Diagnostics/AppFailureClassifier.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellQwenRuntime/ModelLoading/Qwen3ASRLoadError.hpp"
#include "VellQwenRuntime/Tokenizer/TokenizerError.hpp"
#include "VellQwenRuntime/Transcription/Qwen3ASRRecognitionError.hpp"
#include "VellQwenRuntime/WeightLoading/QuantizedWeightMismatch.hpp"
#include "VellQwenRuntime/WeightLoading/QwenAlignmentError.hpp"
#include "VellQwenRuntime/WeightLoading/WeightLoadingError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;

// Each runtime error is classified to one reason, always without a domain or a code.
TEST(QwenFailureClassification, MapsTheRuntimeErrorsToTheirReasons) {
    const std::vector<std::tuple<const char*, std::function<void()>, Reason>> cases = {
        {"load error", [] { throw Qwen3ASRLoadError::missingFile("merges.txt"); },
         Reason::modelFilesMissing},
        {"tokenizer", [] { throw TokenizerError::invalidFormat("vocab"); },
         Reason::modelTokenizerInvalid},
        {"no weights", [] { throw WeightLoadingError::noWeightsFound("/m"); },
         Reason::modelFilesMissing},
        {"incompatible weights", [] { throw WeightLoadingError::incompatibleWeights("x"); },
         Reason::modelWeightsInvalid},
        {"missing weight", [] { throw WeightLoadingError::missingRequiredWeight("x"); },
         Reason::modelWeightsInvalid},
        {"quantized mismatch", [] { throw QuantizedWeightMismatch::bits("w", 8, 4); },
         Reason::modelWeightsInvalid},
        {"aligner weight mismatch", [] { throw QwenAlignmentError::weightMismatch("k", {1}, {2}); },
         Reason::modelWeightsInvalid},
        {"aligner missing keys", [] { throw QwenAlignmentError::missingWeightKeys({"k"}); },
         Reason::modelFilesMissing},
        {"aligner timing", [] { throw QwenAlignmentError::invalidTiming(0, 1, 0, 1); },
         Reason::alignmentFailed},
        {"aligner input", [] { throw QwenAlignmentError::invalidInput(); },
         Reason::alignmentFailed},
        {"aligner text", [] { throw QwenAlignmentError::unencodableText(); },
         Reason::alignmentFailed},
        {"aligner weights", [] { throw QwenAlignmentError::missingWeights(); },
         Reason::modelFilesMissing},
        {"aligner unloaded", [] { throw QwenAlignmentError::unloaded(); },
         Reason::runtimeLoadFailed},
        {"recognition refused",
         [] { throw Qwen3ASRRecognitionError::unsupportedSampleRate(44100); },
         Reason::recognitionFailed},
    };
    for (const auto& [name, raise, reason] : cases) {
        SCOPED_TRACE(name);
        try {
            raise();
        } catch (const std::exception& error) {
            EXPECT_EQ(QwenFailureClassification::cause(error), DiagnosticCause::plain(reason));
        }
    }
}

TEST(QwenFailureClassification, LeavesOtherErrorsUnclassified) {
    EXPECT_EQ(QwenFailureClassification::cause(std::runtime_error("x")), std::nullopt);
    EXPECT_EQ(QwenFailureClassification::cause(CancellationError()), std::nullopt);
    EXPECT_EQ(QwenFailureClassification::cause(VellError::emptyTranscript()), std::nullopt);
}

// Once the runtime registered, the application classifies its errors by the same rows.
TEST(QwenFailureClassification, RegisteredRowsAreTheApplicationsClassification) {
    QwenFailureClassification::registerClassifier();
    EXPECT_EQ(AppFailureClassifier::cause(TokenizerError::invalidFormat("vocab")),
              DiagnosticCause::plain(Reason::modelTokenizerInvalid));
    EXPECT_EQ(AppFailureClassifier::cause(QwenAlignmentError::unloaded()),
              DiagnosticCause::plain(Reason::runtimeLoadFailed));
}

} // namespace
} // namespace vell
