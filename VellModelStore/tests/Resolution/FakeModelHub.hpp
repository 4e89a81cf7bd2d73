#pragma once

// A model hub on 127.0.0.1 that answers the hub's two listing requests for one repository,
// "owner/model", and serves its files at a commit:
//
//   /api/models/owner/model/revision/<branch>      → {"sha": <commit>}
//   /api/models/owner/model/tree/<commit>[/<dir>]  → the files (recursive), large ones as LFS
//   /owner/model/resolve/<commit>/<path>           → the file's bytes
//
// A test may make the listing lie (a size, a git object id) or serve other bytes than listed.

#include "VellCore/testing/LoopbackServer.hpp"
#include "VellModelStore/Network/ModelRepositoryAssetSource.hpp"
#include "VellModelStore/tests/TestSupport.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vell::modelstore_test {

class FakeModelHub {
public:
    struct File {
        std::string contents;
        // Listed as a large file with its SHA-256, as the hub lists LFS files.
        bool large = false;
        // What the listing claims instead of the truth.
        std::optional<std::int64_t> listedSize;
        std::optional<std::string> listedObjectID;
        // What the file's address serves instead of `contents`.
        std::optional<std::string> served;
    };

    static constexpr const char* commit = "0123456789abcdef0123456789abcdef01234567";

    FakeModelHub() {
        server.Get(R"(/api/models/owner/model/revision/(.+))",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       record(request.path);
                       if (request.matches[1] != "main") {
                           response.status = 404;
                           return;
                       }
                       response.set_content(
                           nlohmann::json{{"sha", commit}, {"id", "owner/model"}}.dump(),
                           "application/json");
                   });
        server.Get(
            R"(/api/models/owner/model/tree/([0-9a-f]{40})(/.*)?)",
            [this](const httplib::Request& request, httplib::Response& response) {
                record(request.path + "?" +
                       (request.has_param("recursive")
                            ? "recursive=" + request.get_param_value("recursive")
                            : ""));
                if (request.matches[1] != commit) {
                    response.status = 404;
                    return;
                }
                const std::string directory = request.matches[2].length() > 0
                                                  ? std::string(request.matches[2]).substr(1) + "/"
                                                  : "";
                std::lock_guard lock(mutex);
                nlohmann::json list = nlohmann::json::array();
                std::set<std::string> folders;
                for (const auto& [path, file] : files) {
                    if (path.rfind(directory, 0) != 0)
                        continue;
                    if (const auto slash = path.rfind('/');
                        slash != std::string::npos &&
                        folders.insert(path.substr(0, slash)).second) {
                        list.push_back({{"type", "directory"},
                                        {"path", path.substr(0, slash)},
                                        {"oid", "d"},
                                        {"size", 0}});
                    }
                    const auto size =
                        file.listedSize.value_or(static_cast<std::int64_t>(file.contents.size()));
                    nlohmann::json entry = {{"type", "file"}, {"path", path}, {"size", size}};
                    const std::string blob = "blob " + std::to_string(file.contents.size()) +
                                             std::string(1, '\0') + file.contents;
                    entry["oid"] = file.listedObjectID.value_or(sha1Hex(blob));
                    if (file.large) {
                        entry["lfs"] = {{"oid", sha256Hex(file.contents)},
                                        {"size", size},
                                        {"pointerSize", 134}};
                    }
                    list.push_back(entry);
                }
                response.set_content(list.dump(), "application/json");
            });
        server.Get(R"(/owner/model/resolve/([0-9a-f]{40})/(.+))",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       record(request.path);
                       const_cast<httplib::Request&>(request).ranges.clear();
                       std::lock_guard lock(mutex);
                       const auto found = files.find(request.matches[2]);
                       if (request.matches[1] != commit || found == files.end()) {
                           response.status = 404;
                           return;
                       }
                       std::string body = found->second.served.value_or(found->second.contents);
                       std::size_t offset = 0;
                       if (request.has_header("Range")) {
                           offset = std::stoul(request.get_header_value("Range").substr(6));
                           response.status = 206;
                       }
                       response.set_content(offset < body.size() ? body.substr(offset)
                                                                 : std::string(),
                                            "application/octet-stream");
                   });
        port = vell::testing::serveOnLoopback(server, thread);
    }
    ~FakeModelHub() {
        server.stop();
        thread.join();
    }

    void put(const std::string& path, File file) {
        std::lock_guard lock(mutex);
        files[path] = std::move(file);
    }
    void remove(const std::string& path) {
        std::lock_guard lock(mutex);
        files.erase(path);
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex);
        return log;
    }
    ModelHubSettings settings() const { return {"http", "127.0.0.1", port}; }

private:
    void record(const std::string& path) {
        std::lock_guard lock(mutex);
        log.push_back(path);
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::map<std::string, File> files;
    std::vector<std::string> log;
};

} // namespace vell::modelstore_test
