#pragma once

// A model hub on 127.0.0.1 for the store's tests: serves files of one repository with open
// ranges, or answers a scripted status, truncated body, ignored range or stalled body.

#include "VellCore/testing/LoopbackServer.hpp"
#include "VellModelStore/Network/ModelRepositoryAssetSource.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vell::modelstore_test {

// What the hub does with one request of a file.
struct Answer {
    enum class Kind { serve, status, truncate, ignoreRange, stall };
    Kind kind = Kind::serve;
    int status = 200;
    std::optional<std::string> retryAfter;
    std::size_t truncateAt = 0;

    static Answer serve() { return {}; }
    static Answer withStatus(int status, std::optional<std::string> retryAfter = std::nullopt) {
        return {Kind::status, status, std::move(retryAfter), 0};
    }
    static Answer truncated(std::size_t at) { return {Kind::truncate, 200, std::nullopt, at}; }
    static Answer ignoringRange() { return {Kind::ignoreRange, 200, std::nullopt, 0}; }
    static Answer stall() { return {Kind::stall, 200, std::nullopt, 0}; }
};

// Serves "/owner/model/resolve/main/<path>" from `files`, honouring open ranges, unless a
// scripted answer for the path says otherwise (scripts are used up one request at a time).
class ModelHub {
public:
    ModelHub() {
        server.Get(R"(/owner/model/resolve/main/(.+))",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       const_cast<httplib::Request&>(request).ranges.clear();
                       answer(request.matches[1], request, response);
                   });
        port = vell::testing::serveOnLoopback(server, thread);
    }
    ~ModelHub() {
        stopping = true;
        stopped.notify();
        server.stop();
        thread.join();
    }

    void put(const std::string& path, std::string contents) {
        std::lock_guard lock(mutex);
        files[path] = std::move(contents);
    }
    void script(const std::string& path, std::vector<Answer> answers) {
        std::lock_guard lock(mutex);
        scripts[path] = {answers.begin(), answers.end()};
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex);
        return log;
    }
    ModelHubSettings settings() const { return {"http", "127.0.0.1", port}; }
    // Stalled answers that ended by themselves (rather than by the hub stopping).
    int stallsRunOut() const { return stallsEnded.load(); }
    // Notified after every request is logged.
    vell::testing::Signal requested;

private:
    void answer(const std::string& path, const httplib::Request& request,
                httplib::Response& response) {
        Answer next;
        std::string contents;
        {
            std::lock_guard lock(mutex);
            log.push_back(path + (request.has_header("Range")
                                      ? " " + request.get_header_value("Range")
                                      : ""));
            requested.notify();
            if (auto script = scripts.find(path);
                script != scripts.end() && !script->second.empty()) {
                next = script->second.front();
                script->second.pop_front();
            }
            auto file = files.find(path);
            if (file == files.end()) {
                response.status = 404;
                return;
            }
            contents = file->second;
        }
        std::size_t offset = 0;
        if (request.has_header("Range") && next.kind != Answer::Kind::ignoreRange) {
            offset = std::stoul(request.get_header_value("Range").substr(6));
        }
        switch (next.kind) {
        case Answer::Kind::status:
            response.status = next.status;
            if (next.retryAfter)
                response.set_header("Retry-After", *next.retryAfter);
            response.set_content("<html>busy</html>", "text/html");
            return;
        case Answer::Kind::stall:
            response.set_chunked_content_provider(
                "application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
                    // Sends nothing until the hub stops (or the hang guard runs out), so a
                    // client that ends the transfer early did so on its own.
                    if (!stopped.waitUntil([this] { return stopping.load(); }))
                        ++stallsEnded;
                    sink.done();
                    return true;
                });
            return;
        case Answer::Kind::truncate: {
            const std::string body = contents.substr(offset);
            const std::size_t at = next.truncateAt;
            response.set_content_provider(
                body.size(), "application/octet-stream",
                [body, at](std::size_t from, std::size_t, httplib::DataSink& sink) {
                    if (from >= at)
                        return false;
                    sink.write(body.data() + from, at - from);
                    return true;
                });
            return;
        }
        case Answer::Kind::serve:
        case Answer::Kind::ignoreRange:
            break;
        }
        if (offset >= contents.size() && offset > 0) {
            response.status = 416;
            response.set_content("<html>range not satisfiable</html>", "text/html");
            return;
        }
        if (offset > 0) {
            response.status = 206;
            response.set_header("Content-Range", "bytes " + std::to_string(offset) + "-" +
                                                     std::to_string(contents.size() - 1) + "/" +
                                                     std::to_string(contents.size()));
        }
        response.set_content(contents.substr(offset), "application/octet-stream");
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<bool> stopping{false};
    vell::testing::Signal stopped;
    std::atomic<int> stallsEnded{0};
    std::mutex mutex;
    std::map<std::string, std::string> files;
    std::map<std::string, std::deque<Answer>> scripts;
    std::vector<std::string> log;
};

} // namespace vell::modelstore_test
