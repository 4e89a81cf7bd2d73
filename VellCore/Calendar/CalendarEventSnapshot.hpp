#pragma once

#include "VellCore/Calendar/CalendarPerson.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Text/Locale.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vell {

// The calendar services events come from.
enum class CalendarProvider { google };

template <> struct RawValues<CalendarProvider> {
    static constexpr std::pair<CalendarProvider, std::string_view> table[] = {
        {CalendarProvider::google, "google"}};
};

// One calendar event, or one occurrence of a repeating event, as read from the connected
// account. A plain value: equality covers every field (texts by canonical equivalence), so two
// snapshots with the same `eventKey()` may still differ. The JSON form writes the fields under
// their own names, optional ones only when present; `eventKey()` is never written.
struct CalendarEventSnapshot {
    // The service the event comes from.
    CalendarProvider provider = CalendarProvider::google;
    // The account the event was read from (the account's e-mail address).
    std::string accountID{};
    // The provider's identifier of the calendar holding the event.
    std::string calendarID{};
    // The provider's identifier of the event, or of this occurrence.
    std::string eventID{};
    // The iCalendar UID: shared by every calendar showing the event and every occurrence.
    std::optional<std::string> iCalendarUID{};
    // For an occurrence of a repeating event, the start its repetition rule gives it.
    std::optional<Date> originalStartAt{};
    std::string title{};
    Date startAt{};
    Date endAt{};
    std::optional<CalendarPerson> organizer{};
    // The invitees, in the provider's order.
    std::vector<CalendarPerson> attendees{};
    // The link that joins the event's video call.
    std::optional<URL> meetingURL{};
    // The free-text location.
    std::optional<std::string> location{};

    // The stable key under which the event is stored, linked to notes and listed:
    // "google:<account>:ical:<uid>[:<seconds since 1970 of originalStartAt>]" when the event has
    // a non-empty UID, else "google:<account>:<calendar>:<event>". Nothing is escaped.
    std::string eventKey() const;
    // The identity wherever snapshots are listed: the event key.
    std::string id() const { return eventKey(); }

    // How long before its start an event's join link is offered, in seconds.
    static constexpr double joinLead = 600;
    // `url` unchanged when its scheme is http or https (any case) and it has a non-empty host.
    static std::optional<URL> webLink(const URL& url);
    // `meetingURL` when it is a web link.
    std::optional<URL> joinURL() const;
    // `joinURL()` from `joinLead` seconds before the start until the end (exclusive).
    std::optional<URL> joinURL(Date showingAt) const;
    // One line naming the attendees by short name, as a conjunction list in the user's current
    // locale: up to three names, or the first two and "<n - 2> others". Nothing without
    // attendees; the organiser is not named.
    std::optional<std::string> attendeeSummary() const;
    // The same in the given locale.
    std::optional<std::string> attendeeSummary(const text::Locale& locale) const;

    friend bool operator==(const CalendarEventSnapshot& a, const CalendarEventSnapshot& b);
};

void encode(JSONEncoder& encoder, const CalendarEventSnapshot& value);
void decode(const JSONDecoder& decoder, CalendarEventSnapshot& value);

} // namespace vell

template <> struct std::hash<vell::CalendarEventSnapshot> {
    std::size_t operator()(const vell::CalendarEventSnapshot& event) const noexcept;
};
