#include "VellPlatform/CrashReporting/CurlNetworkSession.hpp"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vell::platform {

namespace {

NetworkError cancellation() { return NetworkError{true, 0, "cancelled"}; }

// A task handed out once its session stopped making real ones.
class CancelledDataTask final : public DataTask {
public:
    explicit CancelledDataTask(NetworkCompletion completion) : completion_(std::move(completion)) {}
    State state() const override { return state_.load(); }
    void resume() override {}
    void cancel() override {
        if (state_.exchange(State::completed) != State::completed && completion_) {
            completion_(std::nullopt, cancellation());
        }
    }

private:
    std::atomic<State> state_{State::suspended};
    NetworkCompletion completion_;
};

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

std::shared_ptr<DataTask> makeCancelledDataTask(NetworkCompletion completion) {
    auto task = std::make_shared<CancelledDataTask>(std::move(completion));
    task->cancel();
    return task;
}

class CurlDataTask;

struct CurlNetworkSession::Shared {
    NetworkSessionConfiguration configuration;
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
        std::thread([self = shared_from_this()] { self->perform(); }).detach();
    }

    void cancel() override {
        cancelRequested_ = true;
        State expected = State::suspended;
        if (state_.compare_exchange_strong(expected, State::canceling)) {
            finish(std::nullopt, cancellation());
        }
    }

private:
    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<CurlDataTask*>(self)->cancelRequested_ ? 1 : 0;
    }
    static size_t collect(char* data, size_t size, size_t count, void* body) {
        static_cast<std::string*>(body)->append(data, size * count);
        return size * count;
    }

    void perform() {
        std::string body;
        long status = 0;
        CURLcode result = CURLE_FAILED_INIT;
        if (std::unique_ptr<CURL, EasyDeleter> easy{curl_easy_init()}) {
            std::unique_ptr<curl_slist, ListDeleter> headers;
            for (const auto& [name, value] : request_.headers) {
                curl_slist* appended = curl_slist_append(headers.get(), (name + ": " + value).c_str());
                if (appended) {
                    headers.release();
                    headers.reset(appended);
                }
            }
            CURL* h = easy.get();
            curl_easy_setopt(h, CURLOPT_URL, request_.url.c_str());
            curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
            curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                             static_cast<long>(session_->configuration.timeout * 1000));
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
            if (request_.method == "POST" || !request_.body.empty()) {
                curl_easy_setopt(h, CURLOPT_POSTFIELDS, request_.body.data());
                curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(request_.body.size()));
            }
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
            curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &progress);
            curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
            result = curl_easy_perform(h);
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        }
        if (result == CURLE_OK) {
            finish(NetworkResponse{status, std::move(body)}, std::nullopt);
        } else if (result == CURLE_ABORTED_BY_CALLBACK || cancelRequested_) {
            finish(std::nullopt, cancellation());
        } else {
            finish(std::nullopt, NetworkError{false, result, curl_easy_strerror(result)});
        }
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
};

CurlNetworkSession::CurlNetworkSession(NetworkSessionConfiguration configuration)
    : shared_(std::make_shared<Shared>()) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    shared_->configuration = configuration;
}

// Transfers still running keep what they use alive and end on their own (a cancelled one at
// its next progress call, a finishing one by its timeout); the owner never waits for them.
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
