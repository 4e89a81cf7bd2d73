#include "VellStorage/Diagnostics/StorageFailureClassification.hpp"

#include "VellCore/Diagnostics/AppFailureClassifier.hpp"
#include "VellStorage/AgentNotes/AgentNoteStoreError.hpp"

namespace vell::StorageFailureClassification {
namespace {

using Reason = DiagnosticCause::Reason;

DiagnosticCause noteStore(const AgentNoteStoreError& error) {
    using C = AgentNoteStoreError::Case;
    switch (error.errorCase()) {
    case C::incompatibleSchema:
        return DiagnosticCause::plain(Reason::storageSchemaUnsupported);
    case C::databaseUnavailable:
        return DiagnosticCause::plain(Reason::storageOpenFailed);
    case C::invalidRequest:
    case C::invalidCursor:
    case C::staleCursor:
    case C::noteNotFound:
        return DiagnosticCause::plain(Reason::expectedOutcome);
    }
    return DiagnosticCause::plain(Reason::expectedOutcome);
}

} // namespace

std::optional<DiagnosticCause> cause(const std::exception& error) {
    if (const auto* typed = dynamic_cast<const AgentNoteStoreError*>(&error)) {
        return noteStore(*typed);
    }
    return std::nullopt;
}

void registerClassifier() {
    AppFailureClassifier::registerModuleClassifier(&cause);
}

} // namespace vell::StorageFailureClassification
