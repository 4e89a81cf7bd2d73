#include "VellPlatform/CrashReporting/CurlNetworkSession.hpp"

#include "VellPlatform/Network/CurlClient.hpp"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace vell::platform {

namespace {

NetworkError cancellation() {
    return NetworkError{true, 0, "cancelled"};
}

} // namespace

class CurlDataTask;

struct CurlNetworkSession::Shared {
    NetworkSessionConfiguration configuration;
    std::shared_ptr<CurlClient> client;
    std::mutex mutex;
    bool invalidated = false;
    std::vector<std::weak_ptr<CurlDataTask>> tasks;
};

class CurlDataTask final : public DataTask, public std::enable_shared_from_this<CurlDataTask> {
public:
    CurlDataTask(std::shared_ptr<CurlNetworkSession::Shared> session, NetworkRequest request,
                 NetworkCompletion completion)
        : session_(std::move(session)), request_(std::move(request)),
          completion_(std::move(completion)) {}

    State state() const override { return state_.load(); }

    void resume() override {
        State expected = State::suspended;
        if (!state_.compare_exchange_strong(expected, State::running)) {
            return;
        }
        bool invalidated = false;
        {
            std::lock_guard lock(session_->mutex);
            invalidated = session_->invalidated;
        }
        if (invalidated) {
            state_ = State::canceling;
            finish(std::nullopt, cancellation());
            return;
        }
        const HttpTransfer transfer = session_->client->start(httpRequest(), handlers());
        {
            std::lock_guard lock(mutex_);
            transfer_ = transfer;
        }
        // A cancel that came before the transfer was known.
        if (cancelRequested_) {
            transfer.cancel();
        }
    }

    void cancel() override {
        cancelRequested_ = true;
        State expected = State::suspended;
        if (state_.compare_exchange_strong(expected, State::canceling)) {
            finish(std::nullopt, cancellation());
            return;
        }
        expected = State::running;
        state_.compare_exchange_strong(expected, State::canceling);
        HttpTransfer transfer;
        {
            std::lock_guard lock(mutex_);
            transfer = transfer_;
        }
        transfer.cancel();
    }

private:
    HttpRequest httpRequest() const {
        HttpRequest request;
        request.url = request_.url;
        request.method = request_.method;
        for (const auto& [name, value] : request_.headers) {
            request.headers.push_back({name, value});
        }
        if (request_.method == "POST" || !request_.body.empty()) {
            request.body = request_.body;
        }
        request.allowedProtocols = "http,https";
        request.followRedirects = false;
        request.totalTimeoutMilliseconds =
            static_cast<long>(session_->configuration.timeout * 1000);
        return request;
    }

    // The handlers keep the task alive until the transfer ends; they run on the client's worker
    // thread one after another, which alone touches the answer being collected.
    HttpHandlers handlers() {
        auto self = shared_from_this();
        HttpHandlers handlers;
        handlers.head = [self](const HttpResponseHead& head) { self->status_ = head.status; };
        handlers.body = [self](std::span<const std::uint8_t> bytes) {
            self->body_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return HttpBodyAction::accept;
        };
        handlers.complete = [self](const std::optional<HttpFailure>& failure) {
            if (!failure) {
                self->finish(NetworkResponse{self->status_, std::move(self->body_)}, std::nullopt);
            } else if (failure->cancelled || self->cancelRequested_) {
                self->finish(std::nullopt, cancellation());
            } else {
                self->finish(std::nullopt, NetworkError{false, failure->code, failure->message});
            }
        };
        return handlers;
    }

    void finish(const std::optional<NetworkResponse>& response,
                const std::optional<NetworkError>& error) {
        if (completed_.exchange(true)) {
            return;
        }
        state_ = State::completed;
        if (completion_) {
            completion_(response, error);
        }
    }

    std::shared_ptr<CurlNetworkSession::Shared> session_;
    NetworkRequest request_;
    NetworkCompletion completion_;
    std::atomic<State> state_{State::suspended};
    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> completed_{false};
    std::mutex mutex_;
    HttpTransfer transfer_;
    // The answer, on the client's worker thread only.
    long status_ = 0;
    std::string body_;
};

CurlNetworkSession::CurlNetworkSession(NetworkSessionConfiguration configuration)
    : CurlNetworkSession(configuration, CurlClient::shared()) {}

CurlNetworkSession::CurlNetworkSession(NetworkSessionConfiguration configuration,
                                       std::shared_ptr<CurlClient> client)
    : shared_(std::make_shared<Shared>()) {
    shared_->configuration = configuration;
    shared_->client = std::move(client);
}

// Transfers still running keep what they use alive and end on their own (a cancelled one at
// once, a finishing one by its timeout); the owner never waits for them.
CurlNetworkSession::~CurlNetworkSession() = default;

std::shared_ptr<DataTask> CurlNetworkSession::dataTask(NetworkRequest request,
                                                       NetworkCompletion completion) {
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->invalidated) {
            auto task =
                std::make_shared<CurlDataTask>(shared_, std::move(request), std::move(completion));
            std::erase_if(shared_->tasks, [](const auto& weak) { return weak.expired(); });
            shared_->tasks.push_back(task);
            return task;
        }
    }
    // Outside the lock: the completion may call back into the session.
    return makeCancelledDataTask(std::move(completion));
}

void CurlNetworkSession::invalidateAndCancel() {
    std::vector<std::weak_ptr<CurlDataTask>> tasks;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->invalidated = true;
        tasks.swap(shared_->tasks);
    }
    for (const auto& weak : tasks) {
        if (auto task = weak.lock()) {
            task->cancel();
        }
    }
}

void CurlNetworkSession::finishTasksAndInvalidate() {
    std::lock_guard lock(shared_->mutex);
    shared_->invalidated = true;
}

} // namespace vell::platform
