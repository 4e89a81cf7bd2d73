#include "VellCore/Calendar/CalendarEventSnapshot.hpp"

#include "VellCore/Calendar/Calendar.hpp"
#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <charconv>
#include <system_error>
#include <utility>

namespace vell {

namespace {

// Seconds written positionally with the fewest digits that read back to the same value and
// always with a fraction: 90 → "90.0", 90.5 → "90.5", -1 → "-1.0".
std::string shortestSeconds(double seconds) {
    char buffer[400]; // the longest fixed form of a finite double is well below this
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (result.ec != std::errc()) {
        return "nan";
    }
    std::string text(buffer, result.ptr);
    if (text.find_first_not_of("-0123456789") == std::string::npos) {
        text += ".0";
    }
    return text;
}

} // namespace

std::string CalendarEventSnapshot::eventKey() const {
    std::string key(rawValue(provider));
    key += ':';
    key += accountID;
    if (iCalendarUID && !iCalendarUID->empty()) {
        key += ":ical:";
        key += *iCalendarUID;
        if (originalStartAt) {
            key += ':';
            key += shortestSeconds(originalStartAt->timeIntervalSince1970());
        }
    } else {
        key += ':';
        key += calendarID;
        key += ':';
        key += eventID;
    }
    return key;
}

std::optional<URL> CalendarEventSnapshot::webLink(const URL& url) {
    std::string scheme = url.scheme();
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    const auto host = url.host();
    if ((scheme == "http" || scheme == "https") && host && !host->empty()) {
        return url;
    }
    return std::nullopt;
}

std::optional<URL> CalendarEventSnapshot::joinURL() const {
    return meetingURL ? webLink(*meetingURL) : std::nullopt;
}

std::optional<URL> CalendarEventSnapshot::joinURL(Date showingAt) const {
    if (startAt - showingAt > joinLead || endAt <= showingAt) {
        return std::nullopt;
    }
    return joinURL();
}

std::optional<std::string> CalendarEventSnapshot::attendeeSummary() const {
    return attendeeSummary(text::Locale::current());
}

std::optional<std::string>
CalendarEventSnapshot::attendeeSummary(const text::Locale& locale) const {
    if (attendees.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> items;
    if (attendees.size() <= 3) {
        for (const auto& person : attendees) {
            items.push_back(person.shortName());
        }
    } else {
        items = {attendees[0].shortName(), attendees[1].shortName(),
                 std::to_string(attendees.size() - 2) + " others"};
    }
    return formatConjunctionList(items, locale);
}

bool operator==(const CalendarEventSnapshot& a, const CalendarEventSnapshot& b) {
    return a.provider == b.provider && equalValues(a.accountID, b.accountID) &&
           equalValues(a.calendarID, b.calendarID) && equalValues(a.eventID, b.eventID) &&
           equalValues(a.iCalendarUID, b.iCalendarUID) &&
           equalValues(a.originalStartAt, b.originalStartAt) && equalValues(a.title, b.title) &&
           a.startAt == b.startAt && a.endAt == b.endAt && equalValues(a.organizer, b.organizer) &&
           equalValues(a.attendees, b.attendees) && equalValues(a.meetingURL, b.meetingURL) &&
           equalValues(a.location, b.location);
}

void encode(JSONEncoder& e, const CalendarEventSnapshot& v) {
    e.field("provider", v.provider);
    e.field("accountID", v.accountID);
    e.field("calendarID", v.calendarID);
    e.field("eventID", v.eventID);
    e.field("iCalendarUID", v.iCalendarUID);
    e.field("originalStartAt", v.originalStartAt);
    e.field("title", v.title);
    e.field("startAt", v.startAt);
    e.field("endAt", v.endAt);
    e.field("organizer", v.organizer);
    e.field("attendees", v.attendees);
    e.field("meetingURL", v.meetingURL);
    e.field("location", v.location);
}

void decode(const JSONDecoder& d, CalendarEventSnapshot& v) {
    d.field("provider", v.provider);
    d.field("accountID", v.accountID);
    d.field("calendarID", v.calendarID);
    d.field("eventID", v.eventID);
    d.field("iCalendarUID", v.iCalendarUID);
    d.field("originalStartAt", v.originalStartAt);
    d.field("title", v.title);
    d.field("startAt", v.startAt);
    d.field("endAt", v.endAt);
    d.field("organizer", v.organizer);
    d.field("attendees", v.attendees);
    d.field("meetingURL", v.meetingURL);
    d.field("location", v.location);
}

} // namespace vell

std::size_t std::hash<vell::CalendarEventSnapshot>::operator()(
    const vell::CalendarEventSnapshot& event) const noexcept {
    return vell::hashValues(event.provider, event.accountID, event.calendarID, event.eventID,
                            event.iCalendarUID, event.originalStartAt, event.title, event.startAt,
                            event.endAt, event.organizer, event.attendees, event.meetingURL,
                            event.location);
}
