#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;
using Domain = DiagnosticCause::Domain;
using Code = std::optional<std::int64_t>;

TEST(DiagnosticCause, CodeIsKeptOnlyInsideItsDomainRange) {
    struct Case {
        Domain domain;
        std::int64_t code;
        bool kept;
    };
    const Case cases[] = {
        {Domain::none, 28, false},
        {Domain::none, 0, false},
        {Domain::http, 99, false},
        {Domain::http, 100, true},
        {Domain::http, 599, true},
        {Domain::http, 600, false},
        {Domain::sqlite, 0, false},
        {Domain::sqlite, 1, true},
        {Domain::sqlite, 266, true},
        {Domain::sqlite, 65535, true},
        {Domain::sqlite, 65536, false},
        {Domain::osStatus, std::numeric_limits<std::int32_t>::min(), true},
        {Domain::osStatus, std::numeric_limits<std::int32_t>::max(), true},
        {Domain::osStatus, 2147483648LL, false},
        {Domain::osStatus, -2147483649LL, false},
        {Domain::url, -100000, true},
        {Domain::url, 100000, true},
        {Domain::url, -100001, false},
        {Domain::url, 100001, false},
        {Domain::posix, 28, true},
        {Domain::screenCapture, -3801, true},
        {Domain::coreML, std::numeric_limits<std::int64_t>::min(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.domain)) + " " + std::to_string(c.code));
        const DiagnosticCause cause(Reason::storageFull, c.domain, c.code);
        EXPECT_EQ(cause.code(), c.kept ? Code(c.code) : std::nullopt);
        EXPECT_EQ(DiagnosticCause::validCode(c.code, c.domain), c.kept);
        EXPECT_EQ(cause.reason(), Reason::storageFull);
        EXPECT_EQ(cause.domain(), c.domain);
    }
}

TEST(DiagnosticCause, Reportability) {
    struct Case {
        Reason reason;
        Domain domain;
        Code code;
        bool reportable;
    };
    const Case cases[] = {
        {Reason::transport, Domain::url, 42, false},
        {Reason::networkConnectionFailed, Domain::url, 7, true},
        {Reason::transport, Domain::url, std::nullopt, true},
        {Reason::networkTimeout, Domain::url, 28, true},
        {Reason::meetingCaptureFailed, Domain::screenCapture, -3801, false},
        {Reason::meetingCaptureFailed, Domain::screenCapture, std::nullopt, true},
        {Reason::meetingCaptureFailed, Domain::screenCapture, -3802, true},
        {Reason::unavailable, Domain::avFoundation, -11836, false},
        {Reason::unavailable, Domain::avFoundation, -11852, false},
        {Reason::unavailable, Domain::avFoundation, -11807, true},
        {Reason::expectedOutcome, Domain::none, std::nullopt, false},
        {Reason::expectedOutcome, Domain::posix, 5, false},
        // The same numbers in another family are ordinary failures.
        {Reason::transport, Domain::posix, -999, true},
        {Reason::unknown, Domain::none, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.reason)) + " " + std::string(rawValue(c.domain)));
        EXPECT_EQ(DiagnosticCause(c.reason, c.domain, c.code).isReportable(), c.reportable);
    }
}

TEST(DiagnosticCause, LocalIOSetHoldsExactlyTheDiskAndAudioFileReasons) {
    const std::set<std::string> expected = {"storage",
                                            "storageFull",
                                            "storagePermissionDenied",
                                            "storageFileMissing",
                                            "storageReadFailed",
                                            "storageWriteFailed",
                                            "storageOpenFailed",
                                            "storageCorrupt",
                                            "storageBusy",
                                            "storageIOFailed",
                                            "storageConstraintFailed",
                                            "storageDestinationMissing",
                                            "storageRecordMissing",
                                            "storagePathRejected",
                                            "storageSchemaUnsupported",
                                            "persistenceFailure",
                                            "audioReadFailed",
                                            "audioWriteFailed",
                                            "audioBufferAllocationFailed",
                                            "audioTrackMissing",
                                            "audioWriterInputRejected",
                                            "audioWriterStartFailed",
                                            "audioWriterFinalizeFailed",
                                            "sourceDiscontinuity"};
    std::set<std::string> actual;
    for (Reason reason : DiagnosticCause::allReasons()) {
        if (DiagnosticCause(reason, Domain::none, std::nullopt).isLocalIO()) {
            actual.insert(std::string(rawValue(reason)));
        }
    }
    EXPECT_EQ(actual, expected);
}

TEST(DiagnosticCause, RawValuesAreTheCaseNamesInDeclarationOrder) {
    const auto reasons = DiagnosticCause::allReasons();
    ASSERT_EQ(reasons.size(), 149u);
    EXPECT_EQ(rawValue(reasons.front()), "expectedOutcome");
    EXPECT_EQ(rawValue(reasons[23]), "unknown");
    EXPECT_EQ(rawValue(reasons.back()), "recognitionOutputUnusable");
    std::set<std::string_view> seen;
    for (Reason reason : reasons) {
        EXPECT_TRUE(seen.insert(rawValue(reason)).second) << rawValue(reason);
        EXPECT_EQ(fromRawValue<Reason>(rawValue(reason)), reason);
    }
    for (const char* spelling : {"networkDNSFailed", "microphonePCMStalled", "coreMLLoadFailed",
                                 "storageIOFailed", "networkTLSFailed"}) {
        EXPECT_TRUE(fromRawValue<Reason>(spelling)) << spelling;
    }
    EXPECT_EQ(fromRawValue<Reason>("networkDnsFailed"), std::nullopt);
    EXPECT_EQ(fromRawValue<Reason>("Unknown"), std::nullopt);

    const auto domains = DiagnosticCause::allDomains();
    ASSERT_EQ(domains.size(), 11u);
    EXPECT_EQ(rawValue(domains.front()), "none");
    EXPECT_EQ(rawValue(domains.back()), "screenCapture");
    EXPECT_EQ(fromRawValue<Domain>("osStatus"), Domain::osStatus);
    EXPECT_EQ(fromRawValue<Domain>("OSStatus"), std::nullopt);
}

TEST(DiagnosticCause, EqualityAndHashCoverAllThreeFields) {
    const DiagnosticCause base(Reason::storageCorrupt, Domain::sqlite, 11);
    const DiagnosticCause others[] = {
        {Reason::storageBusy, Domain::sqlite, 11},
        {Reason::storageCorrupt, Domain::posix, 11},
        {Reason::storageCorrupt, Domain::sqlite, 5},
        {Reason::storageCorrupt, Domain::sqlite, std::nullopt},
    };
    const std::hash<DiagnosticCause> hash;
    EXPECT_EQ(base, DiagnosticCause(Reason::storageCorrupt, Domain::sqlite, 11));
    EXPECT_EQ(hash(base), hash(DiagnosticCause(Reason::storageCorrupt, Domain::sqlite, 11)));
    for (const auto& other : others) {
        EXPECT_NE(base, other);
        EXPECT_NE(hash(base), hash(other));
    }
    // A dropped code makes causes built with different codes equal.
    EXPECT_EQ(DiagnosticCause(Reason::storageFull, Domain::none, 28),
              DiagnosticCause(Reason::storageFull, Domain::none, std::nullopt));
}

TEST(DiagnosticCause, JSONForm) {
    EXPECT_EQ(encodeJSON(DiagnosticCause(Reason::networkTimeout, Domain::url, -1001)),
              R"({"code":-1001,"domain":"url","reason":"networkTimeout"})");
    EXPECT_EQ(encodeJSON(DiagnosticCause(Reason::unavailable, Domain::none, std::nullopt)),
              R"({"domain":"none","reason":"unavailable"})");

    struct Case {
        const char* json;
        DiagnosticCause expected;
    };
    const Case cases[] = {
        {R"({"reason":"networkTimeout","domain":"url","code":-1001})",
         {Reason::networkTimeout, Domain::url, -1001}},
        // A reason from another build: nothing else is read.
        {R"({"reason":"somethingNew"})", {Reason::unknown, Domain::none, std::nullopt}},
        {R"({"reason":"somethingNew","domain":7,"code":"x"})",
         {Reason::unknown, Domain::none, std::nullopt}},
        {R"({"reason":"storageFull","domain":"mars","code":5})",
         {Reason::storageFull, Domain::none, std::nullopt}},
        {R"({"reason":"transport","domain":"url","code":"-999"})",
         {Reason::transport, Domain::url, std::nullopt}},
        {R"({"reason":"transport","domain":"url","code":1.5})",
         {Reason::transport, Domain::url, std::nullopt}},
        {R"({"reason":"transport","domain":"url","code":1e30})",
         {Reason::transport, Domain::url, std::nullopt}},
        {R"({"reason":"transport","domain":"url","code":null})",
         {Reason::transport, Domain::url, std::nullopt}},
        {R"({"reason":"storageCorrupt","domain":"sqlite","code":70000})",
         {Reason::storageCorrupt, Domain::sqlite, std::nullopt}},
        {R"({"reason":"storageFull","domain":"none","code":28})",
         {Reason::storageFull, Domain::none, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(decodeJSON<DiagnosticCause>(c.json), c.expected);
    }

    const char* failures[] = {
        R"({"domain":"url"})",
        R"({"reason":5,"domain":"url"})",
        R"({"reason":null,"domain":"url"})",
        R"({"reason":"transport"})",
        R"({"reason":"transport","domain":3})",
        R"(["transport"])",
    };
    for (const char* json : failures) {
        EXPECT_THROW(decodeJSON<DiagnosticCause>(json), DecodingError) << json;
    }
}

} // namespace
} // namespace vell
