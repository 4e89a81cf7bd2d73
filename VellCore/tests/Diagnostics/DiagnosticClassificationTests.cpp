#include "VellCore/Commands/CommandAuthoringError.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Commands/CommandRoute.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/DiagnosticSystemCause.hpp"
#include "VellCore/Diagnostics/LocalStorageFailure.hpp"
#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Dictation/Snippet.hpp"
#include "VellCore/JSON/DecodingError.hpp"
#include "VellCore/Models/ModelStoreError.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;
using Domain = DiagnosticCause::Domain;
using Cause = std::optional<DiagnosticCause>;
using E = ModelStoreError;

DiagnosticCause cause(Reason r, Domain d = Domain::none, std::optional<std::int64_t> c = {}) {
    return DiagnosticCause(r, d, c);
}

template <class T> std::exception_ptr ptr(T error) {
    return std::make_exception_ptr(std::move(error));
}

std::string describe(const Cause& c) {
    if (!c) {
        return "no cause";
    }
    return std::string(rawValue(c->reason())) + "/" + std::string(rawValue(c->domain())) + "/" +
           (c->code() ? std::to_string(*c->code()) : "-");
}

TEST(DiagnosticSystemCause, TablesUseThisPlatformsCodes) {
    struct Case {
        std::function<DiagnosticCause(std::int64_t)> table;
        std::int64_t code;
        DiagnosticCause expected;
    };
    const Case cases[] = {
        // SQLite: extended codes by their low eight bits.
        {DiagnosticSystemCause::sqlite, 2067,
         cause(Reason::storageConstraintFailed, Domain::sqlite, 2067)},
        {DiagnosticSystemCause::sqlite, 266, cause(Reason::storageIOFailed, Domain::sqlite, 266)},
        {DiagnosticSystemCause::sqlite, 13, cause(Reason::storageFull, Domain::sqlite, 13)},
        {DiagnosticSystemCause::sqlite, 26, cause(Reason::storageCorrupt, Domain::sqlite, 26)},
        {DiagnosticSystemCause::sqlite, 517, cause(Reason::storageBusy, Domain::sqlite, 517)},
        {DiagnosticSystemCause::sqlite, 1, cause(Reason::storage, Domain::sqlite, 1)},
        {DiagnosticSystemCause::sqlite, 0, cause(Reason::storage, Domain::sqlite)},
        // libcurl.
        {DiagnosticSystemCause::url, 28, cause(Reason::networkTimeout, Domain::url, 28)},
        {DiagnosticSystemCause::url, 6, cause(Reason::networkDNSFailed, Domain::url, 6)},
        {DiagnosticSystemCause::url, 7, cause(Reason::networkConnectionFailed, Domain::url, 7)},
        {DiagnosticSystemCause::url, 56, cause(Reason::networkConnectionLost, Domain::url, 56)},
        {DiagnosticSystemCause::url, 60, cause(Reason::networkTLSFailed, Domain::url, 60)},
        {DiagnosticSystemCause::url, 8, cause(Reason::networkResponseInvalid, Domain::url, 8)},
        {DiagnosticSystemCause::url, 47, cause(Reason::networkRedirectFailed, Domain::url, 47)},
        {DiagnosticSystemCause::url, 22, cause(Reason::transport, Domain::url, 22)},
        {DiagnosticSystemCause::url, 200000, cause(Reason::transport, Domain::url)},
        // Linux errno values (EAGAIN 11, EDQUOT 122 differ from other systems).
        {DiagnosticSystemCause::posix, 11, cause(Reason::storageBusy, Domain::posix, 11)},
        {DiagnosticSystemCause::posix, 122, cause(Reason::storageFull, Domain::posix, 122)},
        {DiagnosticSystemCause::posix, 28, cause(Reason::storageFull, Domain::posix, 28)},
        {DiagnosticSystemCause::posix, 30,
         cause(Reason::storagePermissionDenied, Domain::posix, 30)},
        {DiagnosticSystemCause::posix, 2, cause(Reason::storageFileMissing, Domain::posix, 2)},
        {DiagnosticSystemCause::posix, 35, cause(Reason::storage, Domain::posix, 35)},
        {DiagnosticSystemCause::posix, 69, cause(Reason::storage, Domain::posix, 69)},
        {DiagnosticSystemCause::cocoa, 640, cause(Reason::storageFull, Domain::cocoa, 640)},
        {DiagnosticSystemCause::cocoa, 999999, cause(Reason::storage, Domain::cocoa)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(c.table(c.code)), describe(c.expected)) << "code " << c.code;
    }
}

TEST(DiagnosticClassification, ClassifiesEachKindOfError) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        Cause expected;
    };
    const Cause none;
    const Case cases[] = {
        {"cancellation", ptr(CancellationError()), none},
        {"command", ptr(CommandError::invalid("x")), none},
        {"command write refused: access off",
         ptr(CommandAuthoringError("command_access_disabled", "off")), none},
        {"command write refused: revision",
         ptr(CommandAuthoringError("revision_conflict", "changed")), none},
        {"snippet", ptr(SnippetError(SnippetError::Case::emptyTrigger)), none},
        {"routing", ptr(CommandRoutingFailure("x", {})), cause(Reason::commandRoutingFailed)},
        {"decoding", ptr(DecodingError(DecodingError::Kind::dataCorrupted, {}, "x")),
         cause(Reason::invalidResponse)},
        {"sqlite constraint", ptr(LocalStorageFailure(2067, "insert")),
         cause(Reason::storageConstraintFailed, Domain::sqlite, 2067)},
        {"sqlite zero", ptr(LocalStorageFailure(0, "x")), cause(Reason::storage, Domain::sqlite)},
        {"transfer timeout", ptr(E(E::Transport{28, true})),
         cause(Reason::networkTimeout, Domain::url, 28)},
        {"transfer aborted", ptr(E(E::Transport{42, false})), none},
        {"http 503", ptr(E(E::HTTPStatus{503, {}})),
         cause(Reason::serverResponse, Domain::http, 503)},
        {"http 0", ptr(E(E::HTTPStatus{0, {}})), cause(Reason::serverResponse, Domain::http)},
        {"manifest", ptr(E(E::ManifestUnavailable{"m"})), cause(Reason::configuration)},
        {"disk full", ptr(E(E::DiskFull{})), cause(Reason::storageFull)},
        {"store cancelled", ptr(E(E::Cancelled{})), none},
        {"load carrying nothing", ptr(E(E::CoreMLLoad{"u", "all", {}})),
         cause(Reason::coreMLLoadFailed)},
        {"load carrying expected", ptr(E(E::RuntimeLoad{"r", "u", cause(Reason::expectedOutcome)})),
         none},
        {"load carrying cause",
         ptr(E(E::RuntimeLoad{"r", "u", cause(Reason::modelWeightsInvalid)})),
         cause(Reason::modelWeightsInvalid)},
        {"too short", ptr(VellError::recordingTooShort()), none},
        {"no meeting", ptr(VellError::noActiveMeetingCapture()), cause(Reason::captureNotActive)},
        {"storage carrying nothing", ptr(VellError::storageFailure("d", {})),
         cause(Reason::storage)},
        {"microphone carrying unreportable",
         ptr(VellError::microphoneUnavailable("d", cause(Reason::transport, Domain::url, 42))),
         none},
        {"errno", ptr(PlatformError("errno", ENOSPC, "x")),
         cause(Reason::storageFull, Domain::posix, 28)},
        {"system_error", ptr(std::system_error(EACCES, std::generic_category())),
         cause(Reason::storagePermissionDenied, Domain::posix, EACCES)},
        {"filesystem_error",
         ptr(std::filesystem::filesystem_error(
             "x", std::make_error_code(std::errc::no_such_file_or_directory))),
         cause(Reason::storageFileMissing, Domain::posix, ENOENT)},
        {"curl aborted", ptr(PlatformError("curl", 42, "x")), none},
        {"curl tls", ptr(PlatformError("curl", 35, "x")),
         cause(Reason::networkTLSFailed, Domain::url, 35)},
        {"status -34", ptr(PlatformError("osStatus", -34, "x")),
         cause(Reason::storageFull, Domain::osStatus, -34)},
        {"status too wide", ptr(PlatformError("osStatus", 4294967296LL, "x")),
         cause(Reason::unavailable, Domain::osStatus)},
        {"media full", ptr(PlatformError("media", -11807, "x")),
         cause(Reason::storageFull, Domain::avFoundation, -11807)},
        {"media interrupted", ptr(PlatformError("media", -11836, "x")), none},
        {"stream stopped by user", ptr(PlatformError("screenCapture", -3801, "x")), none},
        {"stream failed", ptr(PlatformError("screenCapture", -3802, "x")),
         cause(Reason::meetingCaptureFailed, Domain::screenCapture, -3802)},
        {"unlisted domain", ptr(PlatformError("elsewhere", 1, "x")), cause(Reason::unknown)},
        {"plain runtime_error", ptr(std::runtime_error("x")), cause(Reason::unknown)},
        {"not a std::exception", ptr(17), cause(Reason::unknown)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(classifyFailure(c.error)), describe(c.expected)) << c.name;
    }
}

TEST(DiagnosticClassification, StageCauseKeepsWhatTheErrorTells) {
    struct Case {
        const char* name;
        Reason stage;
        std::exception_ptr error;
        DiagnosticCause expected;
    };
    const Case cases[] = {
        {"no error", Reason::audioWriteFailed, nullptr, cause(Reason::audioWriteFailed)},
        {"permission keeps family and code", Reason::audioWriteFailed,
         ptr(PlatformError("errno", EACCES, "x")),
         cause(Reason::audioWriteFailed, Domain::posix, EACCES)},
        {"running out of space is kept", Reason::audioWriteFailed,
         ptr(PlatformError("errno", EDQUOT, "x")),
         cause(Reason::storageFull, Domain::posix, EDQUOT)},
        {"cancelled transfer", Reason::audioWriteFailed, ptr(PlatformError("curl", 42, "x")),
         cause(Reason::expectedOutcome)},
        {"specific stated cause kept", Reason::persistenceFailure,
         ptr(VellError::storageFailure("d", cause(Reason::storageCorrupt, Domain::sqlite, 11))),
         cause(Reason::storageCorrupt, Domain::sqlite, 11)},
        {"broad stated cause replaced", Reason::persistenceFailure,
         ptr(VellError::storageFailure("d", cause(Reason::storage))),
         cause(Reason::persistenceFailure)},
        {"decoding", Reason::calendarResponseInvalid,
         ptr(DecodingError(DecodingError::Kind::typeMismatch, {}, "x")),
         cause(Reason::calendarResponseInvalid)},
        {"sqlite code kept under the stage", Reason::persistenceFailure,
         ptr(LocalStorageFailure(266, "x")),
         cause(Reason::persistenceFailure, Domain::sqlite, 266)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(causeAtStage(c.stage, c.error)), describe(c.expected)) << c.name;
    }
}

TEST(LocalStorageFailure, DescribesTheFailureForTheUser) {
    LocalStorageFailure failure(5, "the notes table is locked");
    EXPECT_EQ(failure.code(), 5);
    EXPECT_STREQ(failure.what(),
                 "Vell One could not save its local data: the notes table is locked");
}

} // namespace
} // namespace vell
