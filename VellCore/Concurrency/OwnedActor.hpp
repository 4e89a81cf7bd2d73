#pragma once

#include "VellCore/Concurrency/TaskHandle.hpp"

#include <memory>
#include <utility>

namespace vell {

// Releases an actor the way its owner must: awaits the actor's `shutdown()` (cancelling and
// ending its work), then destroys it, so the actor goes with nothing left on its executor. For
// owners on a plain thread (tests, tools, the composition root's teardown); from an executor's
// thread, await `shutdown()` instead.
template <class Actor> struct ShutdownThenDelete {
    void operator()(Actor* actor) const {
        blockingWait(actor->shutdown());
        delete actor;
    }
};

template <class Actor> using OwnedActor = std::unique_ptr<Actor, ShutdownThenDelete<Actor>>;

template <class Actor, class... Args> OwnedActor<Actor> makeOwnedActor(Args&&... args) {
    return OwnedActor<Actor>(new Actor(std::forward<Args>(args)...));
}

} // namespace vell
