#pragma once

// The one error of the Google Calendar client. Two cases carry the classified cause of what
// went wrong beside the message the connection state shows; the others say only what happened.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <optional>
#include <string>
#include <utility>

namespace vell {

class GoogleCalendarError : public Error {
public:
    enum class Case {
        authorizationFailed,
        requestFailed,
        configurationMissing,
        authorizationCancelled,
        reauthenticationRequired,
    };

    static GoogleCalendarError authorizationFailed(std::string message,
                                                   std::optional<DiagnosticCause> cause) {
        return GoogleCalendarError(Case::authorizationFailed, std::move(message), cause);
    }
    static GoogleCalendarError requestFailed(std::string message,
                                             std::optional<DiagnosticCause> cause) {
        return GoogleCalendarError(Case::requestFailed, std::move(message), cause);
    }
    static GoogleCalendarError configurationMissing() {
        return GoogleCalendarError(Case::configurationMissing,
                                   "Google Calendar is not configured in this build.", {});
    }
    static GoogleCalendarError authorizationCancelled() {
        return GoogleCalendarError(Case::authorizationCancelled,
                                   "Google Calendar sign-in was cancelled.", {});
    }
    static GoogleCalendarError reauthenticationRequired() {
        return GoogleCalendarError(Case::reauthenticationRequired,
                                   "Sign in to Google Calendar again.", {});
    }

    Case errorCase() const { return case_; }
    // The cause carried by authorizationFailed and requestFailed (itself optional).
    const std::optional<DiagnosticCause>& cause() const { return cause_; }

private:
    GoogleCalendarError(Case errorCase, std::string message, std::optional<DiagnosticCause> cause)
        : Error(std::move(message)), case_(errorCase), cause_(cause) {}

    Case case_;
    std::optional<DiagnosticCause> cause_;
};

} // namespace vell
