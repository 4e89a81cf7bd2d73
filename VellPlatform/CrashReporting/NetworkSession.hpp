#pragma once

// A network session the crash-reporting client must send through: it makes data tasks for
// requests, and can be retired at once (running transfers cancelled) or gently (running
// transfers finish). Any thread. A task's completion runs on a thread of the session.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vell::platform {

struct NetworkRequest {
    std::string url;
    std::string method = "POST";
    std::map<std::string, std::string> headers;
    std::string body;
};

struct NetworkResponse {
    long status = 0;
    std::string body;
};

struct NetworkError {
    // The transfer was cancelled (by the task, the session, or a retired session).
    bool cancelled = false;
    // The transfer library's code (a libcurl code for the Linux session); 0 for a cancellation.
    std::int64_t code = 0;
    std::string message;
};

// Exactly one of the two is present.
using NetworkCompletion =
    std::function<void(const std::optional<NetworkResponse>&, const std::optional<NetworkError>&)>;

class DataTask {
public:
    enum class State { suspended, running, canceling, completed };
    virtual ~DataTask() = default;
    virtual State state() const = 0;
    // Starts the transfer; nothing once it has started or was cancelled.
    virtual void resume() = 0;
    // Stops the transfer; the completion receives a cancellation (once).
    virtual void cancel() = 0;
};

// How a session is made: the defaults are those of an ephemeral session that keeps nothing.
struct NetworkSessionConfiguration {
    // Keeps no cookies, credentials or cache on disk.
    bool ephemeral = true;
    // Sends and stores cookies.
    bool acceptsCookies = false;
    // Answers from and stores into a response cache.
    bool usesResponseCache = false;
    // Seconds a transfer may take in all.
    double timeout = 30;
};

class NetworkSession {
public:
    virtual ~NetworkSession() = default;
    // A suspended task for `request`; `completion` runs once when it ends.
    virtual std::shared_ptr<DataTask> dataTask(NetworkRequest request,
                                               NetworkCompletion completion) = 0;
    // Cancels running transfers; later tasks are refused.
    virtual void invalidateAndCancel() = 0;
    // Lets running transfers finish; later tasks are refused.
    virtual void finishTasksAndInvalidate() = 0;
};

// A task that never sends anything: cancelled at once, its completion receives the
// cancellation. What an invalidated session hands out.
std::shared_ptr<DataTask> makeCancelledDataTask(NetworkCompletion completion);

} // namespace vell::platform
