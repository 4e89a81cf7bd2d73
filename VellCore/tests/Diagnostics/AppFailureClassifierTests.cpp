#include "VellCore/Diagnostics/AppFailureClassifier.hpp"

#include "VellCore/Calendar/GoogleCalendarError.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Models/ModelManifestCatalog.hpp"

#include "VellCore/testing/ClassificationCases.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;
using Domain = DiagnosticCause::Domain;
using testing::Cause;
using testing::describe;
using testing::errnoError;
using testing::raise;
using Case = testing::ClassificationCase;

// The error type of a module above the core, with the module's own classifier: `weights` is a
// failure of its own, `busy` an expected outcome, and a wrapped error the core already knows
// keeps that error's family.
class ModuleError : public Error {
public:
    enum class Case { weights, busy, wrapped };
    explicit ModuleError(Case errorCase, std::exception_ptr underlying = nullptr)
        : Error("module error"), case_(errorCase), underlying_(std::move(underlying)) {}
    Case errorCase() const { return case_; }
    const std::exception_ptr& underlying() const { return underlying_; }

private:
    Case case_;
    std::exception_ptr underlying_;
};

Cause moduleCause(const std::exception& error) {
    const auto* typed = dynamic_cast<const ModuleError*>(&error);
    if (!typed) {
        return std::nullopt;
    }
    switch (typed->errorCase()) {
    case ModuleError::Case::weights:
        return DiagnosticCause::plain(Reason::modelWeightsInvalid);
    case ModuleError::Case::busy:
        return DiagnosticCause::plain(Reason::expectedOutcome);
    case ModuleError::Case::wrapped:
        return causeAtStage(Reason::audioReadFailed, typed->underlying());
    }
    return std::nullopt;
}

// A second module that claims nothing: it must not hide the first one's rows.
Cause silentModuleCause(const std::exception&) {
    return std::nullopt;
}

TEST(AppFailureClassifier, CoreRowsClassifyByCase) {
    const DiagnosticCause timeout(Reason::networkTimeout, Domain::url, 28);
    const DiagnosticCause cancelledTransfer(Reason::transport, Domain::url, 42);
    const Case cases[] = {
        {"calendar request with a reportable cause", raise<GoogleCalendarError>([&] {
             return GoogleCalendarError::requestFailed("x", timeout);
         }),
         timeout},
        {"calendar request whose cause is an expected outcome", raise<GoogleCalendarError>([] {
             return GoogleCalendarError::requestFailed(
                 "x", DiagnosticCause::plain(Reason::expectedOutcome));
         }),
         std::nullopt},
        {"calendar authorization with a cancelled transfer", raise<GoogleCalendarError>([&] {
             return GoogleCalendarError::authorizationFailed("x", cancelledTransfer);
         }),
         std::nullopt},
        {"calendar request without a cause",
         raise<GoogleCalendarError>([] { return GoogleCalendarError::requestFailed("x", {}); }),
         DiagnosticCause::plain(Reason::unavailable)},
        {"calendar authorization without a cause", raise<GoogleCalendarError>([] {
             return GoogleCalendarError::authorizationFailed("x", {});
         }),
         DiagnosticCause::plain(Reason::unavailable)},
        {"calendar configuration missing",
         raise<GoogleCalendarError>([] { return GoogleCalendarError::configurationMissing(); }),
         DiagnosticCause::plain(Reason::calendarConfigurationMissing)},
        {"calendar sign-in cancelled",
         raise<GoogleCalendarError>([] { return GoogleCalendarError::authorizationCancelled(); }),
         std::nullopt},
        {"calendar sign-in again",
         raise<GoogleCalendarError>([] { return GoogleCalendarError::reauthenticationRequired(); }),
         std::nullopt},
        {"manifest undecodable", raise<ModelManifestCatalog::LoadFailure>([] {
             return ModelManifestCatalog::LoadFailure::undecodable("a.json", "bad");
         }),
         DiagnosticCause::plain(Reason::modelConfigurationInvalid)},
        {"manifest folder missing", raise<ModelManifestCatalog::LoadFailure>([] {
             return ModelManifestCatalog::LoadFailure::resourceDirectoryMissing();
         }),
         DiagnosticCause::plain(Reason::modelConfigurationInvalid)},
        {"coupling cycle", raise<ModelManifestCatalog::CouplingFailure>([] {
             return ModelManifestCatalog::CouplingFailure::cycle({"a", "b", "a"});
         }),
         DiagnosticCause::plain(Reason::modelConfigurationInvalid)},
        {"coupling missing resource", raise<ModelManifestCatalog::CouplingFailure>([] {
             return ModelManifestCatalog::CouplingFailure::missingResource("a", "b");
         }),
         DiagnosticCause::plain(Reason::modelConfigurationInvalid)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(AppFailureClassifier::cause(c.error())), describe(c.expected)) << c.name;
    }
}

TEST(AppFailureClassifier, OtherErrorsGetTheGenericClassificationUnchanged) {
    AppFailureClassifier::registerModuleClassifier(&silentModuleCause);
    const std::function<std::exception_ptr()> errors[] = {
        [] { return errnoError(ENOSPC); },
        [] { return std::make_exception_ptr(CancellationError()); },
        [] { return std::make_exception_ptr(std::runtime_error("anything")); },
        [] {
            return std::make_exception_ptr(
                PlatformError(std::string(PlatformError::curlDomain), 42, "x"));
        },
        [] {
            return std::make_exception_ptr(
                VellError::storageFailure("x", DiagnosticCause::plain(Reason::expectedOutcome)));
        },
        [] { return std::make_exception_ptr(42); },
    };
    for (const auto& make : errors) {
        const std::exception_ptr error = make();
        EXPECT_EQ(describe(AppFailureClassifier::cause(error)), describe(classifyFailure(error)));
    }
}

// A module's rows apply once it registered (twice changes nothing), keep only reportable causes,
// and reach the stage classification the model store uses.
TEST(AppFailureClassifier, RegisteredModuleClassifiersDecideTheirOwnErrors) {
    const ModuleError weights(ModuleError::Case::weights);
    const ModuleError busy(ModuleError::Case::busy);
    const auto busyPointer = std::make_exception_ptr(busy);
    const ModuleError deniedRead(ModuleError::Case::wrapped, errnoError(EACCES));
    AppFailureClassifier::registerModuleClassifier(&silentModuleCause);
    AppFailureClassifier::registerModuleClassifier(&moduleCause);
    AppFailureClassifier::registerModuleClassifier(&moduleCause);

    const Case cases[] = {
        {"a failure of the module", [&] { return std::make_exception_ptr(weights); },
         DiagnosticCause::plain(Reason::modelWeightsInvalid)},
        {"an expected outcome of the module", [&] { return busyPointer; }, std::nullopt},
        {"a wrapped errno keeps its family", [&] { return std::make_exception_ptr(deniedRead); },
         DiagnosticCause(Reason::audioReadFailed, Domain::posix, EACCES)},
        {"an error of another module",
         [] { return std::make_exception_ptr(std::runtime_error("x")); },
         DiagnosticCause::plain(Reason::unknown)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(AppFailureClassifier::cause(c.error())), describe(c.expected)) << c.name;
    }
    EXPECT_EQ(describe(AppFailureClassifier::classifier()(weights)),
              describe(DiagnosticCause::plain(Reason::modelWeightsInvalid)));
    EXPECT_EQ(&AppFailureClassifier::classifier(), &AppFailureClassifier::classifier());

    // The stage classification: expected stays expected; a failure is named by its stage.
    EXPECT_EQ(describe(AppFailureClassifier::causeAtStage(Reason::coreMLLoadFailed, busyPointer)),
              describe(DiagnosticCause::plain(Reason::expectedOutcome)));
    EXPECT_EQ(describe(AppFailureClassifier::causeAtStage(Reason::coreMLLoadFailed,
                                                          std::make_exception_ptr(weights))),
              describe(DiagnosticCause::plain(Reason::coreMLLoadFailed)));
    EXPECT_EQ(describe(AppFailureClassifier::causeAtStage(Reason::coreMLLoadFailed, nullptr)),
              describe(DiagnosticCause::plain(Reason::coreMLLoadFailed)));
    // The generic stage classification is left as it was.
    EXPECT_EQ(describe(causeAtStage(Reason::coreMLLoadFailed, busyPointer)),
              describe(DiagnosticCause::plain(Reason::coreMLLoadFailed)));
}

TEST(AppFailureClassifier, CleanupCausesAndMicrophoneReasons) {
    const std::pair<DictationCleanupFailureReason, Reason> rows[] = {
        {DictationCleanupFailureReason::modelUnavailable, Reason::cleanupModelUnavailable},
        {DictationCleanupFailureReason::preparationFailed, Reason::cleanupPreparationFailed},
        {DictationCleanupFailureReason::generationFailed, Reason::cleanupGenerationFailed},
        {DictationCleanupFailureReason::emptyOutput, Reason::cleanupEmptyOutput},
        {DictationCleanupFailureReason::controlEcho, Reason::cleanupControlEcho},
        {DictationCleanupFailureReason::excessiveChange, Reason::cleanupExcessiveChange},
        {DictationCleanupFailureReason::repeatedText, Reason::cleanupRepeatedText},
        {DictationCleanupFailureReason::outputLimit, Reason::cleanupOutputLimit},
        {DictationCleanupFailureReason::oversizedInputToken, Reason::cleanupOversizedInputToken},
    };
    for (const auto& [reason, expected] : rows) {
        EXPECT_EQ(AppFailureClassifier::cleanupCause(reason), DiagnosticCause::plain(expected));
    }
    const auto& microphone = AppFailureClassifier::microphoneCaptureReasons();
    EXPECT_EQ(microphone.size(), 22u);
    for (Reason r : {Reason::microphonePCMStalled, Reason::sourceDiscontinuity,
                     Reason::captureIdentityMismatch, Reason::audioWriterFinalizeFailed}) {
        EXPECT_TRUE(microphone.contains(r)) << rawValue(r);
    }
    for (Reason r : {Reason::audioWriteFailed, Reason::meetingCaptureFailed, Reason::storage}) {
        EXPECT_FALSE(microphone.contains(r)) << rawValue(r);
    }
}

} // namespace
} // namespace vell
