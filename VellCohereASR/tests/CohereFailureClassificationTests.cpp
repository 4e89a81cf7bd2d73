#include "VellCohereASR/CohereFailureClassification.hpp"

#include "VellCohereRuntime/Errors/CohereTranscribeError.hpp"
#include "VellCore/Diagnostics/AppFailureClassifier.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;

TEST(CohereFailureClassification, EachCaseHasItsReasonInTheApplicationsClassification) {
    CohereFailureClassification::registerClassifier();
    const std::pair<CohereTranscribeError, Reason> rows[] = {
        {CohereTranscribeError::missingFile("model.safetensors"), Reason::modelFilesMissing},
        {CohereTranscribeError::incompatibleCheckpoint("d"), Reason::modelWeightsInvalid},
        {CohereTranscribeError::invalidQuantization(), Reason::modelConfigurationInvalid},
        {CohereTranscribeError::invalidConfiguration(), Reason::modelConfigurationInvalid},
        {CohereTranscribeError::invalidTokenizer(), Reason::modelTokenizerInvalid},
        {CohereTranscribeError::invalidAudio(), Reason::audioFormatInvalid},
        {CohereTranscribeError::tokenLimitReached(), Reason::modelOutputLimit},
    };
    for (const auto& [error, reason] : rows) {
        EXPECT_EQ(CohereFailureClassification::cause(error), DiagnosticCause::plain(reason))
            << error.what();
        EXPECT_EQ(AppFailureClassifier::cause(error), DiagnosticCause::plain(reason))
            << error.what();
    }
    EXPECT_EQ(CohereFailureClassification::cause(std::runtime_error("x")), std::nullopt);
}

} // namespace
} // namespace vell
