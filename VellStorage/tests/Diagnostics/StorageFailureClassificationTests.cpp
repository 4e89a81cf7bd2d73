#include "VellStorage/Diagnostics/StorageFailureClassification.hpp"

#include "VellCore/Diagnostics/AppFailureClassifier.hpp"
#include "VellStorage/AgentNotes/AgentNoteStoreError.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;

// What the application reports of the note store's errors once the module registered: the
// database's failures, never a refused request.
TEST(StorageFailureClassification, NoteStoreErrorsInTheApplicationsClassification) {
    StorageFailureClassification::registerClassifier();
    const std::pair<AgentNoteStoreError, std::optional<DiagnosticCause>> rows[] = {
        {AgentNoteStoreError::incompatibleSchema(21),
         DiagnosticCause::plain(Reason::storageSchemaUnsupported)},
        {AgentNoteStoreError::databaseUnavailable(),
         DiagnosticCause::plain(Reason::storageOpenFailed)},
        {AgentNoteStoreError::noteNotFound(), std::nullopt},
        {AgentNoteStoreError::staleCursor(), std::nullopt},
        {AgentNoteStoreError::invalidCursor(), std::nullopt},
        {AgentNoteStoreError::invalidRequest("limit"), std::nullopt},
    };
    for (const auto& [error, expected] : rows) {
        EXPECT_EQ(AppFailureClassifier::cause(error), expected) << error.what();
    }
    EXPECT_EQ(StorageFailureClassification::cause(std::runtime_error("x")), std::nullopt);
}

} // namespace
} // namespace vell
