#include "VellCore/Calendar/CalendarEventCache.hpp"
#include "VellCore/Calendar/CalendarEventSnapshot.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

CalendarEventSnapshot event(std::string account, std::string calendar, std::string eventID,
                            std::optional<std::string> uid = std::nullopt,
                            std::optional<Date> originalStart = std::nullopt) {
    return CalendarEventSnapshot{.accountID = std::move(account),
                                 .calendarID = std::move(calendar),
                                 .eventID = std::move(eventID),
                                 .iCalendarUID = std::move(uid),
                                 .originalStartAt = originalStart,
                                 .title = "Standup",
                                 .startAt = Date(757382400),
                                 .endAt = Date(757384200),
                                 .attendees = {}};
}

TEST(CalendarEventSnapshot, EventKeyFollowsTheUIDOrTheCalendarAndEvent) {
    struct Case {
        CalendarEventSnapshot snapshot;
        std::string key;
    };
    const Case cases[] = {
        {event("a", "c", "e"), "google:a:c:e"},
        {event("a", "c", "e", ""), "google:a:c:e"},
        {event("a", "c", "e", "", Date::fromUnixTime(90)), "google:a:c:e"},
        {event("a", "c", "e", "u"), "google:a:ical:u"},
        {event("a", "other", "x", "u"), "google:a:ical:u"},
        {event("a", "c", "e", "u", Date::fromUnixTime(90)), "google:a:ical:u:90.0"},
        {event("a", "c", "e", "u", Date::fromUnixTime(90.5)), "google:a:ical:u:90.5"},
        {event("a", "c", "e", "u", Date::fromUnixTime(-1.25)), "google:a:ical:u:-1.25"},
        {event("a", "c", "e", "u", Date::fromUnixTime(1736935200)), "google:a:ical:u:1736935200.0"},
        {event("a", "c", "e", "u", Date::fromUnixTime(1e22)),
         "google:a:ical:u:10000000000000000000000.0"},
        // Nothing is escaped, trimmed or case-folded.
        {event("Me@X.org", " c", "e:1", "U:v "), "google:Me@X.org:ical:U:v "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.snapshot.eventKey(), c.key);
        EXPECT_EQ(c.snapshot.id(), c.key);
    }
}

TEST(CalendarEventSnapshot, EqualityCoversEveryFieldNotJustTheKey) {
    const auto base = event("a", "c1", "e1", "u");
    auto otherCalendar = event("a", "c2", "e2", "u");
    EXPECT_EQ(base.eventKey(), otherCalendar.eventKey());
    EXPECT_NE(base, otherCalendar);

    auto moved = base;
    moved.startAt = moved.startAt + 3600;
    EXPECT_EQ(moved.id(), base.id());
    EXPECT_NE(moved, base);

    auto retitled = base;
    retitled.title = "Standup (moved)";
    EXPECT_NE(retitled, base);

    auto withAttendee = base;
    withAttendee.attendees.push_back({.email = "ann@x.org"});
    EXPECT_NE(withAttendee, base);
}

TEST(CalendarEventSnapshot, CanonicallyEquivalentTextsAreEqualWithEqualHashes) {
    auto composed = event("a", "c", "e");
    composed.title = "Caf\u00e9";
    composed.organizer = CalendarPerson{.name = "Jos\u00e9", .email = "j@x.org"};
    auto decomposed = composed;
    decomposed.title = "Cafe\u0301";
    decomposed.organizer->name = "Jose\u0301";
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<CalendarEventSnapshot>{}(composed),
              std::hash<CalendarEventSnapshot>{}(decomposed));

    auto negativeZero = composed;
    negativeZero.startAt = Date(-0.0);
    auto positiveZero = composed;
    positiveZero.startAt = Date(0.0);
    EXPECT_EQ(negativeZero, positiveZero);
    EXPECT_EQ(std::hash<CalendarEventSnapshot>{}(negativeZero),
              std::hash<CalendarEventSnapshot>{}(positiveZero));
}

TEST(CalendarEventSnapshot, PersonWithoutOptionalsEqualsOnlyWithoutThem) {
    const CalendarPerson bare{.email = "ann@x.org"};
    const CalendarPerson named{.name = "Ann", .email = "ann@x.org"};
    const CalendarPerson emptyName{.name = "", .email = "ann@x.org"};
    EXPECT_NE(bare, named);
    EXPECT_NE(bare, emptyName);
    EXPECT_NE(std::hash<CalendarPerson>{}(bare), std::hash<CalendarPerson>{}(emptyName));
}

TEST(CalendarEventSnapshot, MinimalSnapshotWritesNoOptionalKeysAndAnEmptyAttendeeList) {
    const auto snapshot = event("a", "c", "e");
    EXPECT_EQ(encodeJSON(snapshot),
              R"({"accountID":"a","attendees":[],"calendarID":"c","endAt":757384200,)"
              R"("eventID":"e","provider":"google","startAt":757382400,"title":"Standup"})");
    EXPECT_EQ(decodeJSON<CalendarEventSnapshot>(encodeJSON(snapshot)), snapshot);

    EXPECT_EQ(encodeJSON(CalendarPerson{.email = "ann@x.org"}), R"({"email":"ann@x.org"})");
}

TEST(CalendarEventSnapshot, FullSnapshotRoundTrips) {
    auto snapshot = event("me@x.org", "primary", "abc_20250115", "uid-1", Date(757000000.5));
    snapshot.organizer =
        CalendarPerson{.name = "Ann Lee", .email = "ann@x.org", .responseStatus = "accepted"};
    snapshot.attendees = {{.name = "Bob", .email = "bob@x.org", .responseStatus = "tentative"},
                          {.email = "cy@x.org"}};
    snapshot.meetingURL = URL::parse("https://meet.example.com/abc-defg-hij?pli=1");
    snapshot.location = "Room 4 / \u00c9tage 2";
    const auto text = encodeJSON(snapshot);
    const auto read = decodeJSON<CalendarEventSnapshot>(text);
    EXPECT_EQ(read, snapshot);
    EXPECT_EQ(read.eventKey(), snapshot.eventKey());
    EXPECT_EQ(text.find("eventKey"), std::string::npos);
}

TEST(CalendarEventSnapshot, ReadsNullsAndMissingOptionalsAsAbsentAndISODates) {
    const auto read = decodeJSON<CalendarEventSnapshot>(
        R"({"provider":"google","accountID":"a","calendarID":"c","eventID":"e",)"
        R"("iCalendarUID":null,"organizer":null,"meetingURL":null,"location":null,)"
        R"("title":"t","startAt":"2025-01-15T09:00:00Z","endAt":757384200.25,)"
        R"("attendees":[{"email":"x@y","name":null}],"unknown":{"a":1}})");
    EXPECT_FALSE(read.iCalendarUID || read.originalStartAt || read.organizer || read.meetingURL ||
                 read.location);
    EXPECT_EQ(read.startAt, Date::fromUnixTime(1736931600));
    EXPECT_EQ(read.endAt, Date(757384200.25));
    ASSERT_EQ(read.attendees.size(), 1u);
    EXPECT_EQ(read.attendees[0], CalendarPerson{.email = "x@y"});
}

TEST(CalendarEventSnapshot, DecodingFailuresNameTheKindAndPath) {
    const std::string valid =
        R"({"provider":"google","accountID":"a","calendarID":"c","eventID":"e","title":"t",)"
        R"("startAt":1,"endAt":2,"attendees":[{"email":"x@y"}]})";
    ASSERT_NO_THROW(decodeJSON<CalendarEventSnapshot>(valid));
    auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = valid;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    using Kind = DecodingError::Kind;
    struct Case {
        std::string json;
        Kind kind;
        std::string path;
    };
    const Case cases[] = {
        {replaced(R"(,"attendees":[{"email":"x@y"}])", ""), Kind::keyNotFound, "attendees"},
        {replaced(R"("provider":"google")", R"("provider":"Google")"), Kind::dataCorrupted,
         "provider"},
        {replaced(R"("provider":"google",)", ""), Kind::keyNotFound, "provider"},
        {replaced(R"("title":"t")", R"("title":null)"), Kind::valueNotFound, "title"},
        {replaced(R"("startAt":1)", R"("startAt":"tomorrow")"), Kind::dataCorrupted, "startAt"},
        {replaced(R"("endAt":2,)", ""), Kind::keyNotFound, "endAt"},
        {replaced(R"("eventID":"e")", R"("eventID":7)"), Kind::typeMismatch, "eventID"},
        {replaced(R"({"email":"x@y"})", R"({"name":"X"})"), Kind::keyNotFound,
         "attendees[0].email"},
        {replaced(R"("title":"t")", R"("title":"t","organizer":{"email":1})"), Kind::typeMismatch,
         "organizer.email"},
        {replaced(R"("title":"t")", R"("title":"t","meetingURL":"not a url")"), Kind::dataCorrupted,
         "meetingURL"},
        {R"(["google"])", Kind::typeMismatch, ""},
    };
    for (const auto& c : cases) {
        try {
            decodeJSON<CalendarEventSnapshot>(c.json);
            ADD_FAILURE() << "decoded: " << c.json;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.json;
            EXPECT_EQ(describeCodingPath(error.codingPath()), c.path) << c.json;
        }
    }
}

TEST(CalendarEventSnapshot, ProviderRawValueIsExact) {
    EXPECT_EQ(fromRawValue<CalendarProvider>("google"), CalendarProvider::google);
    EXPECT_EQ(fromRawValue<CalendarProvider>("Google"), std::nullopt);
    EXPECT_EQ(fromRawValue<CalendarProvider>(" google"), std::nullopt);
    EXPECT_EQ(rawValue(CalendarProvider::google), "google");
}

TEST(CalendarEventCache, EqualityComparesEveryFieldInOrder) {
    const CalendarEventCache cache{.accountID = "a",
                                   .syncedAt = Date(10),
                                   .events = {event("a", "c", "1"), event("a", "c", "2")}};
    auto reordered = cache;
    std::swap(reordered.events[0], reordered.events[1]);
    auto neverSynced = cache;
    neverSynced.syncedAt.reset();
    EXPECT_EQ(cache, CalendarEventCache(cache));
    EXPECT_NE(cache, reordered);
    EXPECT_NE(cache, neverSynced);
    EXPECT_NE(cache, (CalendarEventCache{
                         .accountID = std::nullopt, .syncedAt = Date(10), .events = cache.events}));
}

} // namespace
} // namespace vell
