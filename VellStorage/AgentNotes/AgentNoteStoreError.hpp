#pragma once

// The error of the read-only note store the helper program reads notes through. Each case has
// one fixed description (an invalid request carries its own).

#include "VellCore/Foundation/Error.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace vell {

class AgentNoteStoreError : public Error {
public:
    enum class Case {
        incompatibleSchema,
        invalidRequest,
        databaseUnavailable,
        invalidCursor,
        staleCursor,
        noteNotFound,
    };

    static AgentNoteStoreError incompatibleSchema(std::int64_t userVersion) {
        return {Case::incompatibleSchema,
                "The helper and notes database use different versions. Open Vell One to finish "
                "updating, then restart your AI app.",
                userVersion};
    }
    static AgentNoteStoreError invalidRequest(std::string message) {
        return {Case::invalidRequest, std::move(message), 0};
    }
    static AgentNoteStoreError databaseUnavailable() {
        return {Case::databaseUnavailable,
                "Vell One\u2019s notes database is unavailable. Open Vell One once, then try "
                "again.",
                0};
    }
    static AgentNoteStoreError invalidCursor() {
        return {Case::invalidCursor, "The continuation cursor is invalid. Start the request again.",
                0};
    }
    static AgentNoteStoreError staleCursor() {
        return {Case::staleCursor,
                "Vell One notes changed while the request was in progress. Start the request "
                "again.",
                0};
    }
    static AgentNoteStoreError noteNotFound() {
        return {Case::noteNotFound, "The note was not found. It may have been deleted.", 0};
    }

    Case errorCase() const { return case_; }
    // The one readable text of the error (also `what()`); there is no separate failure reason,
    // recovery suggestion or help anchor.
    const std::string& description() const { return message(); }
    // The schema version of incompatibleSchema; 0 for the other cases.
    std::int64_t schemaVersion() const { return schemaVersion_; }

    friend bool operator==(const AgentNoteStoreError& a, const AgentNoteStoreError& b) {
        return a.case_ == b.case_ && a.schemaVersion_ == b.schemaVersion_ &&
               (a.case_ != Case::invalidRequest || a.message() == b.message());
    }

private:
    AgentNoteStoreError(Case errorCase, std::string message, std::int64_t schemaVersion)
        : Error(std::move(message)), case_(errorCase), schemaVersion_(schemaVersion) {}

    Case case_;
    std::int64_t schemaVersion_;
};

} // namespace vell
