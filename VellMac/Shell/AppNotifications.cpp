#include "VellMac/Shell/AppNotifications.hpp"

#include "VellMac/UI/PublishedSignal.hpp"

namespace vell {

AppNotifications& AppNotifications::defaultCenter() {
    static AppNotifications center;
    return center;
}

void AppNotifications::observeSelectSection(
    QObject* context, std::function<void(const std::optional<std::string>&)> handler) {
    new detail::SubscriptionHolder(context, selectSection_.subscribe(std::move(handler)));
}

void AppNotifications::observeFocusSearch(QObject* context, std::function<void()> handler) {
    new detail::SubscriptionHolder(
        context, focusSearch_.subscribe(
                     [handler = std::move(handler)](const std::uint64_t&) { handler(); }));
}

} // namespace vell
