#pragma once

// Ties a published property of the app model or the settings to a widget: the widget's
// callback gets every later value (and first the current one), and the subscription ends when
// the widget goes, so a callback never reaches a destroyed widget. Main thread only, like the
// properties themselves.

#include "VellMac/AppModel/PublishedProperty.hpp"

#include <QObject>

#include <functional>
#include <memory>
#include <utility>

namespace vell {

namespace detail {
// Holds a subscription for as long as its parent object lives.
class SubscriptionHolder final : public QObject {
public:
    SubscriptionHolder(QObject* parent, Subscription subscription)
        : QObject(parent), subscription_(std::move(subscription)) {}

private:
    Subscription subscription_;
};
} // namespace detail

template <class T, class Callback>
void observe(PublishedProperty<T>& property, QObject* context, Callback callback,
             bool sendCurrent = true) {
    new detail::SubscriptionHolder(
        context,
        property.subscribe(std::function<void(const T&)>(std::move(callback)), sendCurrent));
}

// Any change of the owner, for views that re-read several properties: the announcement comes
// before the value is stored, so the callback runs later, from the event loop, once for a burst
// of changes.
inline void observeChanges(ChangeAnnouncement& announcement, QObject* context,
                           std::function<void()> callback) {
    auto pending = std::make_shared<bool>(false);
    new detail::SubscriptionHolder(
        context, announcement.subscribe([context, pending, callback = std::move(callback)] {
            if (std::exchange(*pending, true)) {
                return;
            }
            QMetaObject::invokeMethod(
                context,
                [pending, callback] {
                    *pending = false;
                    callback();
                },
                Qt::QueuedConnection);
        }));
}

} // namespace vell
