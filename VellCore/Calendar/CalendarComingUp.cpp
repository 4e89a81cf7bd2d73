#include "VellCore/Calendar/CalendarComingUp.hpp"

namespace vell {

namespace {

CalendarComingUp::Case comingUp(const CalendarConnectionState& connection,
                                const CalendarSchedule& schedule) {
    using State = CalendarConnectionState;
    if (connection.is<State::Connected>()) {
        if (schedule.isCurrent) {
            return CalendarComingUp::Schedule{schedule.days};
        }
        return CalendarComingUp::Hidden{};
    }
    if (const auto* failed = connection.as<State::TemporarilyUnavailable>()) {
        if (schedule.isCurrent) {
            return CalendarComingUp::Schedule{schedule.days};
        }
        return CalendarComingUp::CouldNotUpdate{failed->lastSyncedAt ? failed->lastSyncedAt
                                                                     : schedule.syncedAt};
    }
    if (connection.is<State::ReauthenticationRequired>()) {
        return CalendarComingUp::SignInRequired{};
    }
    return CalendarComingUp::Hidden{};
}

} // namespace

CalendarComingUp::CalendarComingUp(const CalendarConnectionState& connection,
                                   const CalendarSchedule& schedule)
    : case_(comingUp(connection, schedule)) {}

bool operator==(const CalendarComingUp& a, const CalendarComingUp& b) {
    if (a.case_.index() != b.case_.index()) {
        return false;
    }
    if (const auto* left = a.as<CalendarComingUp::Schedule>()) {
        return left->days == b.as<CalendarComingUp::Schedule>()->days;
    }
    if (const auto* left = a.as<CalendarComingUp::CouldNotUpdate>()) {
        return left->lastSyncedAt == b.as<CalendarComingUp::CouldNotUpdate>()->lastSyncedAt;
    }
    return true;
}

} // namespace vell
