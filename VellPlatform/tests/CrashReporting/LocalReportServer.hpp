#pragma once

// A report service on 127.0.0.1 for tests: it answers POST /api/<project>/events with the
// status the test sets and keeps every request it received.

#include <httplib.h>

#include <atomic>
#include <chrono>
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
                std::lock_guard lock(mutex_);
                received_.push_back(
                    Received{request.path, request.body, request.get_header_value("X-Vell-Report-Key")});
            }
            response.status = status.load();
            response.set_content("{}", "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop before the loop runs would be lost, and the destructor would wait forever.
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~LocalReportServer() {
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

    std::atomic<int> status{200};

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Received> received_;
};

} // namespace vell::testing
