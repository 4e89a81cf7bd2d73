#include "VellCore/Calendar/CalendarEventSnapshot.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(CalendarPerson, DisplayAndShortNames) {
    struct Case {
        std::optional<std::string> name;
        std::string email;
        std::string displayName;
        std::string shortName;
    };
    const Case cases[] = {
        {"  Ann Lee  ", "ann@x.org", "Ann Lee", "Ann"},
        {"   ", "ann@x.org", "ann@x.org", "ann"},
        {std::nullopt, "ann@x.org", "ann@x.org", "ann"},
        {"", "bob.smith@x.org", "bob.smith@x.org", "bob.smith"},
        {"\n\tAnn\u00a0Lee\u2028", "a@x", "Ann\u00a0Lee", "Ann"},
        {"Ann\nLee", "a@x", "Ann\nLee", "Ann"},
        {"Ren\u00e9e", "r@x", "Ren\u00e9e", "Ren\u00e9e"},
        {std::nullopt, "@@ann@x.org", "@@ann@x.org", "ann"},
        {std::nullopt, "@@", "@@", "@@"},
        {std::nullopt, "", "", ""},
        {std::nullopt, "no-at-sign", "no-at-sign", "no-at-sign"},
    };
    for (const auto& c : cases) {
        const CalendarPerson person{.name = c.name, .email = c.email};
        EXPECT_EQ(person.displayName(), c.displayName) << c.email;
        EXPECT_EQ(person.shortName(), c.shortName) << c.email;
    }
}

TEST(CalendarPerson, ResponseReadsOnlyTheProvidersExactSpelling) {
    struct Case {
        std::optional<std::string> status;
        std::optional<CalendarResponse> response;
    };
    const Case cases[] = {
        {"accepted", CalendarResponse::accepted},
        {"declined", CalendarResponse::declined},
        {"tentative", CalendarResponse::tentative},
        {"needsAction", CalendarResponse::needsAction},
        {"Accepted", std::nullopt},
        {"needsaction", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const CalendarPerson person{.email = "a@x", .responseStatus = c.status};
        EXPECT_EQ(person.response(), c.response) << c.status.value_or("(absent)");
    }
    EXPECT_EQ(title(CalendarResponse::accepted), "Accepted");
    EXPECT_EQ(title(CalendarResponse::declined), "Declined");
    EXPECT_EQ(title(CalendarResponse::tentative), "Maybe");
    EXPECT_EQ(title(CalendarResponse::needsAction), "No response");
    EXPECT_EQ(rawValue(CalendarResponse::needsAction), "needsAction");
}

TEST(CalendarEventSnapshot, WebLinksAreHttpOrHttpsWithAHost) {
    struct Case {
        const char* url;
        bool isWebLink;
    };
    const Case cases[] = {
        {"https://meet.example.com/abc", true},
        {"HTTPS://meet.example.com/abc", true},
        {"http://zoom.example:8443/j/1?pwd=x", true},
        {"mailto:ann@x.org", false},
        {"http:/no-host", false},
        {"http://", false},
        {"ftp://files.example.com/a", false},
        {"file:///tmp/a", false},
    };
    for (const auto& c : cases) {
        const auto url = URL::parse(c.url);
        ASSERT_TRUE(url) << c.url;
        const auto link = CalendarEventSnapshot::webLink(*url);
        EXPECT_EQ(link.has_value(), c.isWebLink) << c.url;
        if (link) {
            EXPECT_EQ(link->absoluteString(), c.url); // unchanged, scheme case kept
        }
    }
}

TEST(CalendarEventSnapshot, JoinLinkIsOfferedFromTheLeadUntilTheEnd) {
    const Date start(757382400);
    CalendarEventSnapshot event{.accountID = "a",
                                .calendarID = "c",
                                .eventID = "e",
                                .title = "Call",
                                .startAt = start,
                                .endAt = start + 1800,
                                .meetingURL = URL::parse("https://meet.example.com/x")};
    struct Case {
        double offset; // from the start
        bool offered;
    };
    const Case cases[] = {{-601, false}, {-600, true},  {0, true},
                          {1799, true},  {1800, false}, {3600, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(event.joinURL(start + c.offset).has_value(), c.offered) << c.offset;
    }
    EXPECT_EQ(event.joinURL(), event.meetingURL);

    event.meetingURL = URL::parse("tel:+15551234");
    EXPECT_FALSE(event.joinURL());
    EXPECT_FALSE(event.joinURL(start));
    event.meetingURL.reset();
    EXPECT_FALSE(event.joinURL(start));
}

TEST(CalendarEventSnapshot, AttendeeSummaryNamesUpToThreeThenCountsOthers) {
    auto people = [](std::initializer_list<const char*> names) {
        std::vector<CalendarPerson> list;
        for (const char* name : names) {
            list.push_back({.name = std::string(name) + " Surname",
                            .email = std::string(name) + "@x.org",
                            .responseStatus = "declined"});
        }
        return list;
    };
    struct Case {
        std::vector<CalendarPerson> attendees;
        std::optional<std::string> summary;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {people({"Ann"}), "Ann"},
        {people({"Ann", "Bob"}), "Ann and Bob"},
        {people({"Ann", "Bob", "Cy"}), "Ann, Bob, and Cy"},
        {people({"Ann", "Bob", "Cy", "Dee"}), "Ann, Bob, and 2 others"},
        {people({"Ann", "Bob", "Cy", "Dee", "Eve", "Fay"}), "Ann, Bob, and 4 others"},
        {people({"Ann", "Ann"}), "Ann and Ann"},
        {{{.email = "zed@x.org"}, {.name = " ", .email = "@"}}, "zed and @"},
    };
    for (const auto& c : cases) {
        CalendarEventSnapshot event{.accountID = "a",
                                    .calendarID = "c",
                                    .eventID = "e",
                                    .organizer = CalendarPerson{.name = "Org", .email = "o@x"},
                                    .attendees = c.attendees};
        EXPECT_EQ(event.attendeeSummary(text::Locale("en_US")), c.summary);
    }
}

} // namespace
} // namespace vell
