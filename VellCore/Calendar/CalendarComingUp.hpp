#pragma once

#include "VellCore/Calendar/CalendarConnectionState.hpp"
#include "VellCore/Calendar/CalendarDay.hpp"
#include "VellCore/Calendar/CalendarSchedule.hpp"
#include "VellCore/Foundation/Date.hpp"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vell {

// What the coming-up section of the calendar screens shows. A plain value with equality (same
// case, equal payloads), no hash.
class CalendarComingUp {
public:
    // Show these days (possibly none: connected, fresh, nothing upcoming).
    struct Schedule {
        std::vector<CalendarDay> days;
    };
    // The last fetch failed and the cached events are too old to show; `lastSyncedAt` is the
    // last successful fetch, when known.
    struct CouldNotUpdate {
        std::optional<Date> lastSyncedAt;
    };
    // Show nothing.
    struct Hidden {};
    // Ask the user to sign in again.
    struct SignInRequired {};

    using Case = std::variant<Schedule, CouldNotUpdate, Hidden, SignInRequired>;

    template <class C>
    requires std::is_constructible_v<Case, C> CalendarComingUp(C value) : case_(std::move(value)) {}

    // A stale cache is never listed. After a failed refresh the days stay while the cache is
    // fresh; once it is stale the section says it could not update. A refused sign-in asks to
    // sign in again; every other state hides the section.
    CalendarComingUp(const CalendarConnectionState& connection, const CalendarSchedule& schedule);

    const Case& value() const noexcept { return case_; }
    template <class C> const C* as() const noexcept { return std::get_if<C>(&case_); }
    template <class C> bool is() const noexcept { return std::holds_alternative<C>(case_); }

    friend bool operator==(const CalendarComingUp& a, const CalendarComingUp& b);

private:
    Case case_;
};

} // namespace vell
