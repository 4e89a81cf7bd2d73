#pragma once

// The process's one HTTP client: a libcurl multi handle driven by one worker thread the client
// owns. Every transfer of the system (crash-report uploads, model downloads) runs on it, so
// connections are shared and there is exactly one thread to stop at exit.
//
// Threading: `start`, `shutdown` and a transfer's `cancel`/`resume` may be called from any
// thread, handlers included (except `shutdown`, see there). Handlers run on the worker thread,
// never under a lock of the client, one transfer's handlers one after another; the one
// exception is a transfer started after shutdown, whose `complete` runs at once on the caller's
// thread. Handlers must not throw and should not block: they hold up every other transfer.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vell::platform {

struct HttpHeader {
    std::string name;
    std::string value;
    friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

struct HttpRequest {
    std::string url;
    // Any method; GET unless a body is given, POST with one.
    std::string method = "GET";
    std::vector<HttpHeader> headers;
    // Sent as the request's body when present.
    std::optional<std::string> body;
    // Protocols the request may use, as libcurl names them ("https", "http,https").
    std::string allowedProtocols = "https";
    // Whether redirects are followed; only to `redirectProtocols`, at most `maximumRedirects`.
    bool followRedirects = false;
    std::string redirectProtocols = "https";
    long maximumRedirects = 10;
    // Seconds the connection may take; 0 keeps libcurl's default.
    long connectTimeoutSeconds = 0;
    // A transfer that receives nothing for this long ends with a time-out; 0: never.
    long idleTimeoutSeconds = 0;
    // Milliseconds the whole transfer may take, body included; 0: no limit.
    long totalTimeoutMilliseconds = 0;
    // Size of the receive buffer, the largest piece of body handed over at once; 0: default.
    long receiveBufferBytes = 0;
    // Leaves the connection open for later requests to the same server. Off by default: the
    // system's transfers are few and long (uploads, model files), and an idle connection held
    // by the one process-wide client would outlive every use of it.
    bool keepsConnection = false;
    // Sent as "User-Agent" when not empty.
    std::string userAgent;
};

// The head of the final answer: interim answers (1xx) and redirects that were followed are
// never reported.
struct HttpResponseHead {
    int status = 0;
    std::vector<HttpHeader> headers;
    // The value of the last header named `name` (letter case ignored); none when absent.
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpFailure {
    // Cancelled by the transfer's owner or by the client's shutdown; not a failure to report.
    bool cancelled = false;
    // libcurl's code; 0 for a cancellation.
    std::int64_t code = 0;
    // libcurl's text for the code, with its detail when it gave one.
    std::string message;
};

enum class HttpBodyAction {
    // The piece is taken.
    accept,
    // The reader is full: the piece is kept and offered again after `HttpTransfer::resume`.
    pause,
};

struct HttpHandlers {
    // At most once, before any body: the final answer's head.
    std::function<void(const HttpResponseHead&)> head;
    // Each piece of the body, in order. Absent: the body is dropped.
    std::function<HttpBodyAction(std::span<const std::uint8_t>)> body;
    // Exactly once, last: none when the transfer succeeded (`head` then ran), the failure
    // otherwise. A transfer that ends with any HTTP status succeeded; statuses are the caller's
    // to judge.
    std::function<void(const std::optional<HttpFailure>&)> complete;
};

class CurlClient;

// The caller's side of one transfer. Copyable; does nothing once the transfer has ended or the
// client is gone.
class HttpTransfer {
public:
    HttpTransfer() = default;
    // Ends the transfer; `complete` receives a cancellation unless it already ran.
    void cancel() const;
    // Offers a paused body again.
    void resume() const;

    struct Core;

private:
    friend class CurlClient;
    HttpTransfer(std::weak_ptr<Core> core, std::uint64_t id) : core_(std::move(core)), id_(id) {}
    std::weak_ptr<Core> core_;
    std::uint64_t id_ = 0;
};

class CurlClient {
public:
    struct Settings {
        // Open connections to one host at a time.
        long maximumConnectionsPerHost = 6;
    };

    CurlClient();
    explicit CurlClient(Settings settings);
    // Shuts down.
    ~CurlClient();
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    // The process's client, made on first use. The application calls its `shutdown()` before
    // the executors its transfers' handlers resume on are gone; otherwise it is shut down when
    // static objects are destroyed.
    static std::shared_ptr<CurlClient> shared();

    // Queues the transfer. After shutdown nothing is sent and `complete` receives a
    // cancellation at once, on the calling thread.
    HttpTransfer start(HttpRequest request, HttpHandlers handlers);

    // Refuses new transfers, ends the running and queued ones (their `complete` receives a
    // cancellation) and joins the worker thread; when it returns no handler runs any more.
    // Idempotent. Called from a handler it cannot join its own thread: it then only stops the
    // worker, which ends once the handler returns.
    void shutdown();

    // Transfers started and not yet completed.
    std::size_t pendingTransfers() const;

private:
    std::shared_ptr<HttpTransfer::Core> core_;
    std::thread worker_;
    std::thread::id workerID_;
    std::mutex joinMutex_;
};

} // namespace vell::platform
