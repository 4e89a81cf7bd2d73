#pragma once

// The base of every interface whose conformer is an actor: an object with its own serial
// executor that runs one of its operations at a time. Each async operation of a conformer (and
// each default an interface attaches) first moves onto that executor with
// `co_await resumeOn(executor())`; other calls may run on the actor while an operation awaits,
// so state is re-checked after every await.
//
// Interfaces inherit it virtually, so that one conformer of several interfaces (the store
// conforms to nine) has one executor.

#include "VellCore/Concurrency/Executor.hpp"

namespace vell {

class Actor {
public:
    virtual ~Actor() = default;

    // The actor's serial executor. Any thread; the same executor for the conformer's life.
    virtual Executor& executor() = 0;
};

} // namespace vell
