#include "VellCore/Foundation/Identifier.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vell {
namespace {

// ---- Fixture records, written the way records of the system write their coding. ----

enum class Origin { app, agent };
constexpr std::pair<Origin, std::string_view> originNames[] = {{Origin::app, "app"},
                                                               {Origin::agent, "agent"}};
void encode(JSONEncoder& e, Origin v) {
    e.rawValue(v, originNames);
}
void decode(const JSONDecoder& d, Origin& v) {
    d.rawValue(v, originNames);
}

struct NoteIDTag;
using NoteID = Identifier<NoteIDTag>;

struct Moment {
    double seconds = 0;
    std::string text;
    friend bool operator==(const Moment&, const Moment&) = default;
};
void encode(JSONEncoder& e, const Moment& v) {
    e.field("seconds", v.seconds);
    e.field("text", v.text);
}
void decode(const JSONDecoder& d, Moment& v) {
    d.field("seconds", v.seconds);
    d.field("text", v.text);
}

struct Note {
    NoteID id;
    std::string title;
    Date createdAt;
    std::optional<Date> editedAt;
    std::int32_t revision = 0;
    std::vector<Moment> noteMoments;
    Origin origin = Origin::app;
    std::optional<URL> audioURL;
    Bytes thumbnail;
    std::map<std::string, int> tags;
    float confidence = 0;
    bool pinned = false;
    friend bool operator==(const Note&, const Note&) = default;
};
void encode(JSONEncoder& e, const Note& v) {
    e.field("id", v.id);
    e.field("title", v.title);
    e.field("createdAt", v.createdAt);
    e.field("editedAt", v.editedAt);
    e.field("revision", v.revision);
    e.field("noteMoments", v.noteMoments);
    e.field("origin", v.origin);
    e.field("audioURL", v.audioURL);
    e.field("thumbnail", v.thumbnail);
    e.field("tags", v.tags);
    e.field("confidence", v.confidence);
    e.field("pinned", v.pinned);
}
void decode(const JSONDecoder& d, Note& v) {
    d.field("id", v.id);
    d.field("title", v.title);
    d.field("createdAt", v.createdAt);
    d.field("editedAt", v.editedAt);
    d.field("revision", v.revision);
    d.field("noteMoments", v.noteMoments);
    d.field("origin", v.origin);
    d.field("audioURL", v.audioURL);
    d.field("thumbnail", v.thumbnail);
    d.field("tags", v.tags);
    d.field("confidence", v.confidence);
    d.field("pinned", v.pinned);
}

// An enumeration with payloads: none, one unlabelled, two labelled.
struct Status {
    enum class Kind { idle, failed, progress } kind = Kind::idle;
    std::string message;
    double fraction = 0;
    int step = 0;
    friend bool operator==(const Status&, const Status&) = default;
};
void encode(JSONEncoder& e, const Status& v) {
    switch (v.kind) {
    case Status::Kind::idle:
        e.enumCase("idle");
        break;
    case Status::Kind::failed:
        e.enumCase("failed").field("_0", v.message);
        break;
    case Status::Kind::progress: {
        JSONEncoder payload = e.enumCase("progress");
        payload.field("fraction", v.fraction);
        payload.field("step", v.step);
        break;
    }
    }
}
void decode(const JSONDecoder& d, Status& v) {
    const auto [name, payload] = d.enumCase({"idle", "failed", "progress"});
    if (name == "idle") {
        v = {};
    } else if (name == "failed") {
        v = {Status::Kind::failed, payload.field<std::string>("_0"), 0, 0};
    } else {
        v = {Status::Kind::progress, "", 0, 0};
        payload.field("fraction", v.fraction);
        payload.field("step", v.step);
    }
}

// A record with a default for older data and a tolerated field.
struct Cause {
    std::string reason;
    std::optional<int> code;
    int limit = 0;
};
void encode(JSONEncoder& e, const Cause& v) {
    e.field("reason", v.reason);
    e.field("code", v.code);
    e.field("limit", v.limit);
}
void decode(const JSONDecoder& d, Cause& v) {
    d.field("reason", v.reason);
    v.code = d.fieldIfValid<int>("code");
    d.fieldOr("limit", v.limit, 10);
}

struct Draft {
    std::optional<std::string> title;
};
void encode(JSONEncoder& e, const Draft& v) {
    e.field("title", v.title);
}
void decode(const JSONDecoder& d, Draft& v) {
    d.field("title", v.title);
}

struct Event {
    std::string build;
    std::string detail;
    std::string kind;
    std::int32_t processID = 0;
    UUID sessionID;
    Date timestamp;
};
void encode(JSONEncoder& e, const Event& v) {
    e.field("timestamp", v.timestamp);
    e.field("sessionID", v.sessionID);
    e.field("kind", v.kind);
    e.field("detail", v.detail);
    e.field("build", v.build);
    e.field("processID", v.processID);
}

const UUID sessionUUID = *UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");

Note sampleNote() {
    return Note{
        .id = NoteID{sessionUUID},
        .title = "Stand-up / \"Q3\"",
        .createdAt = Date(736250400.25),
        .editedAt = std::nullopt,
        .revision = 3,
        .noteMoments = {{0, "hello"}, {1.5, "caf\xC3\xA9"}, {2.25, ""}},
        .origin = Origin::agent,
        .audioURL = URL::fileURL("/home/me/My Notes/a.m4a"),
        .thumbnail = {0x00, 0xFF, 0x10},
        .tags = {{"b", 2}, {"a", 1}},
        .confidence = 0.1f,
        .pinned = true,
    };
}

TEST(JSONCoding, RecordRoundTripsWithSortedKeysAndStableBytes) {
    const Note note = sampleNote();
    const std::string text = encodeJSON(note);
    EXPECT_EQ(
        text,
        R"({"audioURL":"file:\/\/\/home\/me\/My%20Notes\/a.m4a","confidence":0.1,)"
        R"("createdAt":736250400.25,"id":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},)"
        R"("noteMoments":[{"seconds":0,"text":"hello"},{"seconds":1.5,"text":"café"},)"
        R"({"seconds":2.25,"text":""}],"origin":"agent","pinned":true,"revision":3,)"
        R"("tags":{"a":1,"b":2},"thumbnail":"AP8Q","title":"Stand-up \/ \"Q3\""})");
    EXPECT_EQ(decodeJSON<Note>(text), note);
    EXPECT_EQ(encodeJSON(decodeJSON<Note>(text)), text);

    Note edited = note;
    edited.editedAt = Date(-0.5);
    EXPECT_EQ(decodeJSON<Note>(encodeJSON(edited)), edited);
}

TEST(JSONCoding, OptionalFieldsAreOmittedAndNullReadsAsAbsent) {
    Note note = sampleNote();
    note.audioURL.reset();
    const std::string text = encodeJSON(note);
    EXPECT_EQ(text.find("audioURL"), std::string::npos);
    EXPECT_EQ(text.find("editedAt"), std::string::npos);
    EXPECT_EQ(text.find("null"), std::string::npos);

    auto tree = nlohmann::json::parse(text);
    tree["audioURL"] = nullptr;
    tree["editedAt"] = nullptr;
    tree["unknownKey"] = {{"ignored", true}};
    EXPECT_EQ(decodeJSON<Note>(tree.dump()), note);

    EXPECT_EQ(encodeJSON(Draft{}), "{}");
    EXPECT_EQ(decodeJSON<Draft>("{}").title, std::nullopt);
    EXPECT_EQ(encodeJSON(std::vector<std::optional<int>>{1, std::nullopt}), "[1,null]");
    EXPECT_EQ(decodeJSON<std::vector<std::optional<int>>>("[1,null]"),
              (std::vector<std::optional<int>>{1, std::nullopt}));
}

TEST(JSONCoding, DatesCanBeWrittenAsISO8601) {
    const Event event{.build = "1.4.2 (311)",
                      .detail = "Fn/Globe held",
                      .kind = "app_launch",
                      .processID = 4242,
                      .sessionID = sessionUUID,
                      .timestamp = Date(762772502.75)};
    EXPECT_EQ(encodeJSON(event, {.dates = JSONDateEncoding::iso8601}),
              R"j({"build":"1.4.2 (311)","detail":"Fn\/Globe held","kind":"app_launch",)j"
              R"j("processID":4242,"sessionID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)j"
              R"j("timestamp":"2025-03-04T09:15:02Z"})j");
    EXPECT_EQ(encodeJSON(event, {.prettyPrinted = true, .dates = JSONDateEncoding::iso8601}),
              "{\n"
              "  \"build\" : \"1.4.2 (311)\",\n"
              "  \"detail\" : \"Fn\\/Globe held\",\n"
              "  \"kind\" : \"app_launch\",\n"
              "  \"processID\" : 4242,\n"
              "  \"sessionID\" : \"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\n"
              "  \"timestamp\" : \"2025-03-04T09:15:02Z\"\n"
              "}");
    EXPECT_THROW(encodeJSON(Date(INFINITY), {.dates = JSONDateEncoding::iso8601}), EncodingError);
    EXPECT_THROW(encodeJSON(Date(1e300), {.dates = JSONDateEncoding::iso8601}), EncodingError);
}

TEST(JSONCoding, DateDecodingFollowsTheChosenRule) {
    using D = JSONDateDecoding;
    const struct {
        const char* json;
        D rule;
        std::optional<double> expected; // nullopt: fails with `kind`
        DecodingError::Kind kind = DecodingError::Kind::dataCorrupted;
    } cases[] = {
        {"736250400", D::secondsOrISO8601, 736250400},
        {"-1.5", D::secondsOrISO8601, -1.5},
        {R"("2024-05-01T10:00:00Z")", D::secondsOrISO8601, 736250400},
        {R"("2024-05-01T10:00:00.250Z")", D::secondsOrISO8601, 736250400.25},
        {R"("2024-05-01T12:00:00+0200")", D::secondsOrISO8601, 736250400},
        {R"("2024-05-01T12:00:00+02:00")", D::secondsOrISO8601, 736250400},
        {R"("2024-05-01 10:00:00")", D::secondsOrISO8601, std::nullopt},
        {R"("yesterday")", D::secondsOrISO8601, std::nullopt},
        {"true", D::secondsOrISO8601, std::nullopt, DecodingError::Kind::typeMismatch},
        {"null", D::secondsOrISO8601, std::nullopt, DecodingError::Kind::valueNotFound},
        {"736250400", D::secondsSinceReferenceDate, 736250400},
        {R"("2024-05-01T10:00:00Z")", D::secondsSinceReferenceDate, std::nullopt,
         DecodingError::Kind::typeMismatch},
        {R"("2024-05-01T10:00:00Z")", D::iso8601, 736250400},
        {R"("2024-05-01T10:00:00.250Z")", D::iso8601, std::nullopt},
        {"736250400", D::iso8601, std::nullopt, DecodingError::Kind::typeMismatch},
    };
    for (const auto& c : cases) {
        const JSONDecodingOptions options{.dates = c.rule};
        if (c.expected) {
            EXPECT_EQ(decodeJSON<Date>(c.json, options), Date(*c.expected)) << c.json;
            continue;
        }
        try {
            decodeJSON<Date>(c.json, options);
            ADD_FAILURE() << c.json << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.json << ": " << error.detailedDescription();
        }
    }
}

struct Failure {
    const char* name;
    std::function<void(nlohmann::json&)> change;
    DecodingError::Kind kind;
    const char* path;
};

TEST(JSONCoding, DecodingFailuresCarryKindAndPath) {
    using K = DecodingError::Kind;
    const Failure failures[] = {
        {"title missing", [](auto& j) { j.erase("title"); }, K::keyNotFound, "title"},
        {"title null", [](auto& j) { j["title"] = nullptr; }, K::valueNotFound, "title"},
        {"title number", [](auto& j) { j["title"] = 5; }, K::typeMismatch, "title"},
        {"moment text", [](auto& j) { j["noteMoments"][2]["seconds"] = "2"; }, K::typeMismatch,
         "noteMoments[2].seconds"},
        {"moment missing", [](auto& j) { j["noteMoments"][1].erase("text"); }, K::keyNotFound,
         "noteMoments[1].text"},
        {"moment null", [](auto& j) { j["noteMoments"][0] = nullptr; }, K::valueNotFound,
         "noteMoments[0]"},
        {"moments object", [](auto& j) { j["noteMoments"] = nlohmann::json::object(); },
         K::typeMismatch, "noteMoments"},
        {"revision fraction", [](auto& j) { j["revision"] = 1.5; }, K::dataCorrupted, "revision"},
        {"revision range", [](auto& j) { j["revision"] = 3000000000; }, K::dataCorrupted,
         "revision"},
        {"revision text", [](auto& j) { j["revision"] = "3"; }, K::typeMismatch, "revision"},
        {"id bare text", [](auto& j) { j["id"] = sessionUUID.uuidString(); }, K::typeMismatch,
         "id"},
        {"id empty", [](auto& j) { j["id"] = nlohmann::json::object(); }, K::keyNotFound,
         "id.rawValue"},
        {"id null raw", [](auto& j) { j["id"]["rawValue"] = nullptr; }, K::valueNotFound,
         "id.rawValue"},
        {"id bad raw", [](auto& j) { j["id"]["rawValue"] = "not-a-uuid"; }, K::dataCorrupted,
         "id.rawValue"},
        {"id number raw", [](auto& j) { j["id"]["rawValue"] = 7; }, K::typeMismatch, "id.rawValue"},
        {"origin case", [](auto& j) { j["origin"] = "Agent"; }, K::dataCorrupted, "origin"},
        {"date space", [](auto& j) { j["createdAt"] = "2024-05-01 10:00:00"; }, K::dataCorrupted,
         "createdAt"},
        {"url", [](auto& j) { j["audioURL"] = "not a url"; }, K::dataCorrupted, "audioURL"},
        {"base64", [](auto& j) { j["thumbnail"] = "AP8"; }, K::dataCorrupted, "thumbnail"},
        {"map value", [](auto& j) { j["tags"]["a"] = "x"; }, K::typeMismatch, "tags.a"},
        {"float range", [](auto& j) { j["confidence"] = 1e39; }, K::dataCorrupted, "confidence"},
        {"bool number", [](auto& j) { j["pinned"] = 1; }, K::typeMismatch, "pinned"},
        {"top level array", [](auto& j) { j = nlohmann::json::array(); }, K::typeMismatch, ""},
        {"top level null", [](auto& j) { j = nullptr; }, K::valueNotFound, ""},
    };
    const auto valid = nlohmann::json::parse(encodeJSON(sampleNote()));
    for (const auto& failure : failures) {
        auto tree = valid;
        failure.change(tree);
        try {
            decodeJSON<Note>(tree.dump());
            ADD_FAILURE() << failure.name << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), failure.kind)
                << failure.name << ": " << error.detailedDescription();
            EXPECT_EQ(describeCodingPath(error.codingPath()), failure.path) << failure.name;
        }
    }
}

TEST(JSONCoding, ToleratedAndDefaultedFields) {
    auto tree = nlohmann::json::parse(encodeJSON(sampleNote()));
    tree["revision"] = 7.0; // a whole number with a fraction part reads as an integer
    tree["id"]["extra"] = 1;
    EXPECT_EQ(decodeJSON<Note>(tree.dump()).revision, 7);

    EXPECT_EQ(encodeJSON(Cause{"r", std::nullopt, 0}), R"({"limit":0,"reason":"r"})");
    const auto cause = decodeJSON<Cause>(R"({"reason":"transport","code":"x"})");
    EXPECT_EQ(cause.reason, "transport");
    EXPECT_EQ(cause.code, std::nullopt);
    EXPECT_EQ(cause.limit, 10);
    EXPECT_EQ(decodeJSON<Cause>(R"({"reason":"r","code":5,"limit":null})").code, 5);
    EXPECT_EQ(decodeJSON<Cause>(R"({"reason":"r","limit":3})").limit, 3);
    EXPECT_THROW(decodeJSON<Cause>(R"({"reason":"r","limit":"3"})"), DecodingError);
}

TEST(JSONCoding, InvalidJSONTextIsDataCorrupted) {
    for (const char* text : {"", "{", "{'title':1}", "[1,]", "nul", "{} x", "\"\xFF\"", "1e400"}) {
        try {
            decodeJSON<Moment>(text);
            ADD_FAILURE() << text << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted) << text;
            EXPECT_TRUE(error.codingPath().empty());
            EXPECT_STREQ(error.what(),
                         "The data couldn\u2019t be read because it isn\u2019t in the correct "
                         "format.");
        }
    }
}

TEST(JSONCoding, EnumerationsWithPayloadsAreOneKeyObjects) {
    const Status statuses[] = {
        {},
        {Status::Kind::failed, "disk full", 0, 0},
        {Status::Kind::progress, "", 0.5, 2},
    };
    const char* texts[] = {R"({"idle":{}})", R"({"failed":{"_0":"disk full"}})",
                           R"({"progress":{"fraction":0.5,"step":2}})"};
    for (std::size_t i = 0; i < std::size(statuses); ++i) {
        EXPECT_EQ(encodeJSON(statuses[i]), texts[i]);
        EXPECT_EQ(decodeJSON<Status>(texts[i]), statuses[i]);
    }
    EXPECT_EQ(decodeJSON<Status>(R"({"idle":{"x":1},"other":2})"), Status{});

    using K = DecodingError::Kind;
    const struct {
        const char* text;
        K kind;
        const char* path;
    } failures[] = {
        {"{}", K::typeMismatch, ""},
        {R"({"idle":{},"failed":{"_0":"x"}})", K::typeMismatch, ""},
        {R"({"unknown":{}})", K::typeMismatch, ""},
        {R"({"failed":{}})", K::keyNotFound, "failed._0"},
        {R"({"failed":"x"})", K::typeMismatch, "failed"},
        {R"({"idle":null})", K::valueNotFound, "idle"},
        {R"("idle")", K::typeMismatch, ""},
    };
    for (const auto& failure : failures) {
        try {
            decodeJSON<Status>(failure.text);
            ADD_FAILURE() << failure.text << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), failure.kind) << failure.text;
            EXPECT_EQ(describeCodingPath(error.codingPath()), failure.path) << failure.text;
            if (failure.kind == K::typeMismatch && failure.path[0] == '\0' &&
                failure.text[0] == '{') {
                EXPECT_EQ(error.debugDescription(), "Invalid number of keys found, expected one.");
            }
        }
    }
}

template <class I> void expectInteger(const char* text, std::optional<I> expected) {
    if (expected) {
        EXPECT_EQ(decodeJSON<I>(text), *expected) << text;
        return;
    }
    try {
        decodeJSON<I>(text);
        ADD_FAILURE() << text << " decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted) << text;
    }
}

TEST(JSONCoding, IntegersRejectFractionsAndOutOfRangeValues) {
    expectInteger<std::int8_t>("127", 127);
    expectInteger<std::int8_t>("-128", -128);
    expectInteger<std::int8_t>("128", std::nullopt);
    expectInteger<std::int8_t>("-129", std::nullopt);
    expectInteger<std::uint8_t>("255", 255);
    expectInteger<std::uint8_t>("256", std::nullopt);
    expectInteger<std::uint8_t>("-1", std::nullopt);
    expectInteger<std::int32_t>("2147483648", std::nullopt);
    expectInteger<std::int64_t>("9223372036854775807", INT64_MAX);
    expectInteger<std::int64_t>("-9223372036854775808", INT64_MIN);
    expectInteger<std::int64_t>("9223372036854775808", std::nullopt);
    expectInteger<std::int64_t>("9.3e18", std::nullopt);
    expectInteger<std::int64_t>("1e2", 100);
    expectInteger<std::int64_t>("-0.0", 0);
    expectInteger<std::int64_t>("2.5", std::nullopt);
    expectInteger<std::uint64_t>("18446744073709551615", UINT64_MAX);
    expectInteger<std::uint64_t>("18446744073709551616", std::nullopt);
    expectInteger<std::uint64_t>("-1", std::nullopt);
    EXPECT_THROW(decodeJSON<int>("\"1\""), DecodingError);
    EXPECT_THROW(decodeJSON<int>("true"), DecodingError);
}

TEST(JSONCoding, NonFiniteValuesFailWithTheirPath) {
    Note note = sampleNote();
    note.noteMoments[1].seconds = NAN;
    try {
        encodeJSON(note);
        ADD_FAILURE() << "encoded";
    } catch (const EncodingError& error) {
        EXPECT_EQ(describeCodingPath(error.codingPath()), "noteMoments[1].seconds");
    }
    note = sampleNote();
    note.confidence = INFINITY;
    EXPECT_THROW(encodeJSON(note), EncodingError);
}

TEST(JSONCoding, MapsByKeyType) {
    EXPECT_EQ(encodeJSON(std::map<int, std::string>{{10, "x"}, {2, "y"}, {-1, "z"}}),
              R"({"-1":"z","10":"x","2":"y"})");
    EXPECT_EQ((decodeJSON<std::map<int, std::string>>(R"({"10":"x","-1":"z"})")),
              (std::map<int, std::string>{{10, "x"}, {-1, "z"}}));

    const auto low = *UUID::parse("00000000-0000-0000-0000-000000000001");
    const std::map<UUID, double> byUUID{{sessionUUID, 2.5}, {low, 1}};
    const std::string flat = encodeJSON(byUUID);
    EXPECT_EQ(flat, R"(["00000000-0000-0000-0000-000000000001",1,)"
                    R"("E621E1F8-C36C-495A-93FC-0C247A3E6E5F",2.5])");
    EXPECT_EQ((decodeJSON<std::map<UUID, double>>(flat)), byUUID);
    const std::unordered_map<UUID, double> unordered(byUUID.begin(), byUUID.end());
    EXPECT_EQ((decodeJSON<std::unordered_map<UUID, double>>(encodeJSON(unordered))), unordered);
    EXPECT_EQ(encodeJSON(std::unordered_map<std::string, int>{{"b", 1}, {"a", 2}}),
              R"({"a":2,"b":1})");

    using K = DecodingError::Kind;
    const struct {
        std::function<void()> decodeIt;
        K kind;
        const char* path;
    } failures[] = {
        {[] { decodeJSON<std::map<int, int>>(R"({"1":1,"x":2})"); }, K::typeMismatch, "x"},
        {[] { decodeJSON<std::map<std::int8_t, int>>(R"({"300":1})"); }, K::typeMismatch, "300"},
        {[] { decodeJSON<std::map<UUID, int>>(R"(["00000000-0000-0000-0000-000000000001"])"); },
         K::dataCorrupted, "[0]"},
        {[] { decodeJSON<std::map<UUID, int>>(R"({"a":1})"); }, K::typeMismatch, ""},
        {[] { decodeJSON<std::map<std::string, int>>(R"([1,2])"); }, K::typeMismatch, ""},
    };
    for (const auto& failure : failures) {
        try {
            failure.decodeIt();
            ADD_FAILURE() << failure.path << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), failure.kind) << error.detailedDescription();
            EXPECT_EQ(describeCodingPath(error.codingPath()), failure.path);
        }
    }
}

TEST(JSONCoding, SetsAreArraysInOrder) {
    EXPECT_EQ(encodeJSON(std::set<std::string>{"b", "a"}), R"(["a","b"])");
    EXPECT_EQ(decodeJSON<std::set<int>>("[3,1,3]"), (std::set<int>{1, 3}));
}

TEST(JSONCoding, RawValueOutsideTheTableCannotBeEncoded) {
    EXPECT_THROW(encodeJSON(static_cast<Origin>(9)), EncodingError);
}

TEST(JSONCoding, TreesRoundTripThroughTheSameCoding) {
    nlohmann::json tree;
    encodeJSONValue(sampleNote(), tree);
    EXPECT_EQ(tree["id"]["rawValue"], sessionUUID.uuidString());
    EXPECT_EQ(writeJSON(tree), encodeJSON(sampleNote()));
    EXPECT_EQ(decodeJSONValue<Note>(tree), sampleNote());
    const auto raw = nlohmann::json::parse(R"({"any":[1,"two"]})");
    EXPECT_EQ(decodeJSON<nlohmann::json>(encodeJSON(raw)), raw);
}

TEST(JSONCoding, ErrorsDescribeThemselves) {
    try {
        decodeJSON<Note>(R"({"id":{"rawValue":"x"}})");
        ADD_FAILURE() << "decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.detailedDescription(),
                  "dataCorrupted at id.rawValue: Attempted to decode UUID from invalid UUID "
                  "string.");
    }
}

} // namespace
} // namespace vell
