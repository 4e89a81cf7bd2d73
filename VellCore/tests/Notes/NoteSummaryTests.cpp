#include "VellCore/Notes/NoteSummary.hpp"
#include "VellCore/Notes/NoteSummaryUpdateError.hpp"
#include "VellCore/Notes/NoteSummaryWriteRequest.hpp"
#include "VellCore/Notes/NoteSummaryWriteResult.hpp"

#include "NotesTestSupport.hpp"

#include <functional>

namespace vell {
namespace {

using notes_test::expectDecodingFailure;
using K = DecodingError::Kind;
using Origin = NoteSummary::Origin;

TEST(NoteSummary, JSONRoundTripsWithAndWithoutOrigin) {
    const struct {
        NoteSummary summary;
        const char* json;
    } cases[] = {
        {{"# Plan", "Codex", Date(757382400), std::nullopt},
         R"({"markdown":"# Plan","writtenAt":757382400,"writtenBy":"Codex"})"},
        {{"a/b", "Claude", Date(1.5), Origin::aiApp},
         R"({"markdown":"a\/b","origin":"aiApp","writtenAt":1.5,"writtenBy":"Claude"})"},
        {NoteSummary::file("x", Date(-2)),
         R"({"markdown":"x","origin":"file","writtenAt":-2,"writtenBy":"summary.md"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeJSON(c.summary), c.json);
        EXPECT_EQ(decodeJSON<NoteSummary>(c.json), c.summary) << c.json;
    }
}

TEST(NoteSummary, StoredFormsDecode) {
    // Older stores wrote no origin; null reads as absent; dates may be ISO 8601 text.
    EXPECT_EQ(decodeJSON<NoteSummary>(
                  R"({"markdown":"m","writtenBy":"w","writtenAt":"2001-01-01T00:01:00Z"})"),
              (NoteSummary{"m", "w", Date(60), std::nullopt}));
    EXPECT_EQ(decodeJSON<NoteSummary>(
                  R"({"markdown":"m","writtenBy":"w","writtenAt":0,"origin":null,"x":1})"),
              (NoteSummary{"m", "w", Date(0), std::nullopt}));
}

TEST(NoteSummary, DecodingFailures) {
    const struct {
        const char* json;
        K kind;
        const char* path;
    } cases[] = {
        {R"({"markdown":"m","writtenBy":"w","writtenAt":0,"origin":"bot"})", K::dataCorrupted,
         "origin"},
        {R"({"markdown":"m","writtenBy":"w","writtenAt":0,"origin":"File"})", K::dataCorrupted,
         "origin"},
        {R"({"markdown":"m","writtenAt":0})", K::keyNotFound, "writtenBy"},
        {R"({"markdown":null,"writtenBy":"w","writtenAt":0})", K::valueNotFound, "markdown"},
        {R"({"markdown":"m","writtenBy":"w","writtenAt":true})", K::typeMismatch, "writtenAt"},
    };
    for (const auto& c : cases) {
        expectDecodingFailure<NoteSummary>(c.json, c.kind, c.path);
    }
}

TEST(NoteSummary, EqualityAndHashCoverEveryField) {
    const std::hash<NoteSummary> hash;
    const NoteSummary base{notes_test::composedCafe, "Codex", Date(10), Origin::aiApp};
    const NoteSummary equivalent{notes_test::decomposedCafe, "Codex", Date(10), Origin::aiApp};
    EXPECT_EQ(base, equivalent);
    EXPECT_EQ(hash(base), hash(equivalent));

    const NoteSummary different[] = {
        {"cafe", "Codex", Date(10), Origin::aiApp},
        {notes_test::composedCafe, "codex", Date(10), Origin::aiApp},
        {notes_test::composedCafe, "Codex", Date(10.001), Origin::aiApp},
        {notes_test::composedCafe, "Codex", Date(10), std::nullopt},
        {notes_test::composedCafe, "Codex", Date(10), Origin::file},
    };
    for (const NoteSummary& other : different) {
        EXPECT_NE(base, other) << encodeJSON(other);
    }
}

TEST(NoteSummary, AttributionNamesTheWriterOrTheFile) {
    EXPECT_EQ((NoteSummary{"m", "Codex", Date(), std::nullopt}).attribution(), "Written by Codex");
    EXPECT_EQ((NoteSummary{"m", "Codex", Date(), Origin::aiApp}).attribution(), "Written by Codex");
    const NoteSummary imported = NoteSummary::file("# Notes", Date(42));
    EXPECT_EQ(imported, (NoteSummary{"# Notes", "summary.md", Date(42), Origin::file}));
    EXPECT_EQ(imported.attribution(), "From summary.md");
}

TEST(NoteSummary, OriginRawValuesAreExact) {
    EXPECT_EQ(rawValue(Origin::aiApp), "aiApp");
    EXPECT_EQ(rawValue(Origin::file), "file");
    EXPECT_EQ(fromRawValue<Origin>("file"), Origin::file);
    EXPECT_EQ(fromRawValue<Origin>("aiapp"), std::nullopt);
    EXPECT_EQ(fromRawValue<Origin>(" file"), std::nullopt);
}

TEST(NoteSummaryUpdateError, CasesCompareAndHashByCase) {
    const std::hash<NoteSummaryUpdateError> hash;
    EXPECT_EQ(NoteSummaryUpdateError::noteNotFound(), NoteSummaryUpdateError::noteNotFound());
    EXPECT_NE(NoteSummaryUpdateError::noteNotFound(), NoteSummaryUpdateError::summaryChanged());
    EXPECT_EQ(hash(NoteSummaryUpdateError::summaryChanged()),
              hash(NoteSummaryUpdateError(NoteSummaryUpdateError::Case::summaryChanged)));
    try {
        throw NoteSummaryUpdateError::summaryChanged();
    } catch (const Error& error) {
        const auto* update = dynamic_cast<const NoteSummaryUpdateError*>(&error);
        ASSERT_NE(update, nullptr);
        EXPECT_EQ(update->errorCase(), NoteSummaryUpdateError::Case::summaryChanged);
    }
}

TEST(NoteSummaryWriteResult, JSONOmitsAnAbsentSummary) {
    const ArtifactID id{*UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")};
    const struct {
        NoteSummaryWriteResult result;
        const char* json;
    } cases[] = {
        {{id, "none", std::nullopt},
         R"({"noteID":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},"summaryRevision":"none"})"},
        {{id, "d6370acd", NoteSummary{"m", "Codex", Date(1), Origin::aiApp}},
         R"({"noteID":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},"summary":{"markdown":"m",)"
         R"("origin":"aiApp","writtenAt":1,"writtenBy":"Codex"},"summaryRevision":"d6370acd"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeJSON(c.result), c.json);
        EXPECT_EQ(decodeJSON<NoteSummaryWriteResult>(c.json), c.result);
    }
    EXPECT_NE(cases[0].result, cases[1].result);

    const char* summaryBad = R"({"noteID":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},)"
                             R"("summaryRevision":"r","summary":{"markdown":"m"}})";
    expectDecodingFailure<NoteSummaryWriteResult>(summaryBad, K::keyNotFound, "summary.writtenBy");
    expectDecodingFailure<NoteSummaryWriteResult>(
        R"({"noteID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","summaryRevision":"r"})",
        K::typeMismatch, "noteID");
    expectDecodingFailure<NoteSummaryWriteResult>(
        R"({"noteID":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}})", K::keyNotFound,
        "summaryRevision");
}

TEST(NoteSummaryWriteRequest, JSONKeysAndOptionalFields) {
    const ArtifactID id{*UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")};
    const struct {
        NoteSummaryWriteRequest request;
        const char* json;
    } cases[] = {
        {{id, std::nullopt, std::nullopt, "Codex"},
         R"({"noteID":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},"writtenBy":"Codex"})"},
        {{id, "none", "# Plan", "Claude Code"},
         R"({"expectedSummaryRevision":"none","markdown":"# Plan",)"
         R"("noteID":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},"writtenBy":"Claude Code"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeJSON(c.request), c.json);
        EXPECT_EQ(decodeJSON<NoteSummaryWriteRequest>(c.json), c.request) << c.json;
    }
    // Null optionals read as absent; unknown keys are ignored.
    EXPECT_EQ(
        decodeJSON<NoteSummaryWriteRequest>(
            R"({"noteID":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},)"
            R"("expectedSummaryRevision":null,"markdown":null,"writtenBy":"Codex","extra":1})"),
        cases[0].request);

    expectDecodingFailure<NoteSummaryWriteRequest>(
        R"({"noteID":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},"markdown":"m"})",
        K::keyNotFound, "writtenBy");
    expectDecodingFailure<NoteSummaryWriteRequest>(R"({"writtenBy":"Codex"})", K::keyNotFound,
                                                   "noteID");
    expectDecodingFailure<NoteSummaryWriteRequest>(
        R"({"noteID":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},"markdown":7,"writtenBy":"w"})",
        K::typeMismatch, "markdown");

    notes_test::expectEveryChangeUnequal<NoteSummaryWriteRequest>(
        cases[1].request,
        {[](auto& r) { r.noteID = ArtifactID{UUID()}; },
         [](auto& r) { r.expectedSummaryRevision.reset(); },
         [](auto& r) { r.expectedSummaryRevision = "nonE"; }, [](auto& r) { r.markdown.reset(); },
         [](auto& r) { r.writtenBy = "Codex"; }});
}

} // namespace
} // namespace vell
