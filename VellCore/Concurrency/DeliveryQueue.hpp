#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace vell::detail {

// Hands items to callbacks one at a time, in the order they were queued, with no lock held
// while a callback runs, so a callback may queue more, subscribe or unsubscribe. Whichever
// thread queues an item while nobody is delivering delivers it, and everything queued in the
// meantime by any thread (or by its own callbacks), before it returns.
//
// The owner queues under its own lock (so that what an item carries, such as the subscribers
// of the moment, matches the order of the queue) and drains after releasing it.
template <class Item> class DeliveryQueue {
public:
    // Under the owner's `mutex`. True when the caller must `drain` once it has released it.
    bool push(Item item) {
        items_.push_back(std::move(item));
        return !std::exchange(delivering_, true);
    }

    // Without the owner's `mutex` held: delivers every queued item with `deliver(item)`.
    // A callback that throws stops the delivery there; the items still queued go out with the
    // next push.
    template <class Mutex, class Deliver> void drain(Mutex& mutex, Deliver&& deliver) {
        for (;;) {
            std::optional<Item> item;
            {
                std::lock_guard lock(mutex);
                if (items_.empty()) {
                    delivering_ = false;
                    return;
                }
                item.emplace(std::move(items_.front()));
                items_.pop_front();
            }
            try {
                deliver(*item);
            } catch (...) {
                std::lock_guard lock(mutex);
                delivering_ = false;
                throw;
            }
        }
    }

private:
    std::deque<Item> items_;
    bool delivering_ = false;
};

} // namespace vell::detail
