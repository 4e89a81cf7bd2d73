#pragma once

// Starting a test's HTTP server (cpp-httplib) on 127.0.0.1 without sleeping while it comes up.
// Include only where the test links cpp-httplib.

#include "VellCore/testing/Waiting.hpp"

#include <httplib.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace vell::testing {

// Binds `server` to a free port of 127.0.0.1, runs it on `thread` and returns the port once it
// answers. Until its accept loop runs, a `stop()` would be lost and the thread never joined, so
// this waits for a real answer: the bound socket queues the probe at once, and the answer (a 404
// for a path no test route serves, which no route's handler sees) comes from that loop.
inline int serveOnLoopback(httplib::Server& server, std::thread& thread) {
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        throw std::runtime_error("the test server could not bind to 127.0.0.1");
    }
    thread = std::thread([&server] { server.listen_after_bind(); });
    httplib::Client probe("127.0.0.1", port);
    probe.set_connection_timeout(hangGuard);
    probe.set_read_timeout(hangGuard);
    if (!probe.Get("/.vell-test-server-ready")) {
        server.stop();
        thread.join();
        throw std::runtime_error("the test server on 127.0.0.1:" + std::to_string(port) +
                                 " did not answer");
    }
    return port;
}

} // namespace vell::testing
