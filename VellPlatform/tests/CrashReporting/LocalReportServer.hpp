#pragma once

// A report service on 127.0.0.1 for tests: it answers POST /api/<project>/events with the
// status the test sets and keeps every request it received. A test can hold the answers back
// (each request is recorded at once, its answer waits) to see what a client does while its
// uploads are in flight, however fast or slow the machine is.

#include "VellCore/testing/LoopbackServer.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vell::testing {

class LocalReportServer {
public:
    struct Received {
        std::string path;
        std::string body;
        std::string key;
    };

    LocalReportServer() {
        server_.Post(R"(/api/(\d+)/events)", [this](const httplib::Request& request,
                                                    httplib::Response& response) {
            {
                std::unique_lock lock(mutex_);
                received_.push_back(Received{request.path, request.body,
                                             request.get_header_value("X-Vell-Report-Key")});
                changed_.notify_all();
                // The limit only keeps a forgotten hold from hanging the test.
                changed_.wait_for(lock, std::chrono::seconds(30), [this] { return !holding_; });
            }
            response.status = status.load();
            response.set_content("{}", "application/json");
        });
        port_ = serveOnLoopback(server_, thread_);
    }
    ~LocalReportServer() {
        releaseAnswers();
        server_.stop();
        thread_.join();
    }

    int port() const { return port_; }
    // "http://<key>@127.0.0.1:<port>/<project>".
    std::string dsn(const std::string& key = "publickey", const std::string& project = "42") const {
        return "http://" + key + "@127.0.0.1:" + std::to_string(port_) + "/" + project;
    }
    std::vector<Received> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Waits until `count` requests arrived; false when the hang guard ran out first.
    bool waitForReceived(std::size_t count) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, hangGuard, [&] { return received_.size() >= count; });
    }

    // From now on requests are recorded but not answered until `releaseAnswers`.
    void holdAnswers() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void releaseAnswers() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }

    std::atomic<int> status{200};

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool holding_ = false;
    std::vector<Received> received_;
};

} // namespace vell::testing
