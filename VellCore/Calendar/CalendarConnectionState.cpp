#include "VellCore/Calendar/CalendarConnectionState.hpp"

#include "VellCore/Foundation/RecordValues.hpp"

namespace vell {

namespace {

using State = CalendarConnectionState;

bool samePayload(const State::Unavailable& a, const State::Unavailable& b) {
    return text::canonicallyEqual(a.reason, b.reason);
}
bool samePayload(const State::ConnectionFailed& a, const State::ConnectionFailed& b) {
    return text::canonicallyEqual(a.reason, b.reason);
}
bool samePayload(const State::Connected& a, const State::Connected& b) {
    return text::canonicallyEqual(a.accountEmail, b.accountEmail) &&
           a.lastSyncedAt == b.lastSyncedAt;
}
bool samePayload(const State::TemporarilyUnavailable& a, const State::TemporarilyUnavailable& b) {
    return text::canonicallyEqual(a.accountEmail, b.accountEmail) &&
           a.lastSyncedAt == b.lastSyncedAt && text::canonicallyEqual(a.message, b.message);
}
bool samePayload(const State::ReauthenticationRequired& a,
                 const State::ReauthenticationRequired& b) {
    return equalValues(a.accountEmail, b.accountEmail);
}
bool samePayload(const State::Disconnected&, const State::Disconnected&) {
    return true;
}
bool samePayload(const State::Connecting&, const State::Connecting&) {
    return true;
}

} // namespace

bool operator==(const CalendarConnectionState& a, const CalendarConnectionState& b) {
    if (a.value().index() != b.value().index()) {
        return false;
    }
    return std::visit(
        [&b](const auto& left) {
            using C = std::decay_t<decltype(left)>;
            return samePayload(left, std::get<C>(b.value()));
        },
        a.value());
}

} // namespace vell
