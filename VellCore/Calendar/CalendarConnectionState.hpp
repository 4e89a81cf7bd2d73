#pragma once

#include "VellCore/Foundation/Date.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vell {

// Where the connection to the user's calendar account stands, with what the screens show about
// it. The calendar service reports it; the app model keeps the latest value. A plain value with
// equality (same case, equal payloads; texts by canonical equivalence), no hash, no JSON.
class CalendarConnectionState {
public:
    // Calendar access cannot be offered at all; `reason` is readable.
    struct Unavailable {
        std::string reason;
    };
    // Connecting or fetching failed while no account was connected.
    struct ConnectionFailed {
        std::string reason;
    };
    // An account is connected; `lastSyncedAt` is absent before the first successful fetch.
    struct Connected {
        std::string accountEmail;
        std::optional<Date> lastSyncedAt;
    };
    // An account is connected but the last fetch of its events failed.
    struct TemporarilyUnavailable {
        std::string accountEmail;
        std::optional<Date> lastSyncedAt;
        std::string message;
    };
    // The account's stored sign-in was refused; the user must sign in again.
    struct ReauthenticationRequired {
        std::optional<std::string> accountEmail;
    };
    // No account is connected.
    struct Disconnected {};
    // A sign-in is under way.
    struct Connecting {};

    using Case = std::variant<Unavailable, ConnectionFailed, Connected, TemporarilyUnavailable,
                              ReauthenticationRequired, Disconnected, Connecting>;

    // `disconnected`.
    CalendarConnectionState() = default;
    template <class C>
    requires std::is_constructible_v<Case, C> CalendarConnectionState(C value)
        : case_(std::move(value)) {}

    static CalendarConnectionState unavailable(std::string reason) {
        return Unavailable{std::move(reason)};
    }
    static CalendarConnectionState connectionFailed(std::string reason) {
        return ConnectionFailed{std::move(reason)};
    }
    static CalendarConnectionState connected(std::string accountEmail,
                                             std::optional<Date> lastSyncedAt) {
        return Connected{std::move(accountEmail), lastSyncedAt};
    }
    static CalendarConnectionState temporarilyUnavailable(std::string accountEmail,
                                                          std::optional<Date> lastSyncedAt,
                                                          std::string message) {
        return TemporarilyUnavailable{std::move(accountEmail), lastSyncedAt, std::move(message)};
    }
    static CalendarConnectionState
    reauthenticationRequired(std::optional<std::string> accountEmail) {
        return ReauthenticationRequired{std::move(accountEmail)};
    }
    static CalendarConnectionState disconnected() { return Disconnected{}; }
    static CalendarConnectionState connecting() { return Connecting{}; }

    const Case& value() const noexcept { return case_; }
    // The payload when the state is case `C`, else nullptr.
    template <class C> const C* as() const noexcept { return std::get_if<C>(&case_); }
    template <class C> bool is() const noexcept { return std::holds_alternative<C>(case_); }

    friend bool operator==(const CalendarConnectionState& a, const CalendarConnectionState& b);

private:
    Case case_ = Disconnected{};
};

} // namespace vell
