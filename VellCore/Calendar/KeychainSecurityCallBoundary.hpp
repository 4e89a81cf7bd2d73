#pragma once

#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

namespace vell {

// Runs every call into the secret store alone: no two such calls overlap anywhere in the
// process, whichever thread or actor makes them. Every module that touches the secret store
// goes through `perform`, one store call per entry.
//
// Any thread may call `perform`. The lock is not recursive and guards calls, not data: a body
// holds only the store call itself (build the query before, judge the result after), never
// calls `perform` again and never waits for work that may itself enter the boundary.
struct KeychainSecurityCallBoundary {
    KeychainSecurityCallBoundary() = delete;

    // Calls `body` once with the process-wide lock held and returns its value; an exception of
    // the body passes through unchanged after the lock is released. Waiting callers are served
    // in no guaranteed order.
    template <class Body> static decltype(auto) perform(Body&& body) {
        std::lock_guard<std::mutex> guard(lock());
        return std::invoke(std::forward<Body>(body));
    }

private:
    // Created on first use (thread-safe) and kept until the process ends.
    static std::mutex& lock();
};

} // namespace vell
