#include "VellModelStore/Network/CurlByteStreamer.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellModelStore/Network/HTTPHeaderValues.hpp"

#include <curl/curl.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vell {

namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Head {
    int status = 0;
    std::int64_t contentLength = -1;
    std::optional<double> retryAfter;
};

// One request. Everything but `head`, `producer` and the atomics is touched only on the
// streamer's thread once the request has been handed to it.
struct Transfer {
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<curl_slist, ListDeleter> headers;
    OneShot<Head> head;
    std::optional<ByteChunkStream::Producer> producer;
    char errorText[CURL_ERROR_SIZE] = {};

    // The answer being read; a redirect or an interim answer starts a new one.
    std::int64_t contentLength = -1;
    std::optional<double> retryAfter;
    bool hasLocation = false;
    bool headDelivered = false;

    void deliverHead(int status) {
        headDelivered = true;
        head.resolve(Head{status, contentLength, retryAfter});
    }

    void complete(std::exception_ptr error) {
        if (!headDelivered) {
            if (error) {
                head.fail(error);
            } else {
                long status = 0;
                curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
                deliverHead(static_cast<int>(status));
            }
        }
        if (error) {
            producer->finish(error);
        } else {
            producer->finish();
        }
    }
};

bool isFollowedRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer.headDelivered) {
        return length; // trailers
    }
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        transfer.contentLength = -1;
        transfer.retryAfter.reset();
        transfer.hasLocation = false;
        return length;
    }
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
        // Interim answers and redirects that libcurl follows are not the answer.
        if ((status >= 100 && status < 200) || (isFollowedRedirect(status) && transfer.hasLocation)) {
            return length;
        }
        transfer.deliverHead(static_cast<int>(status));
        return length;
    }
    if (auto header = HTTPHeaderValues::splitHeaderLine(line)) {
        if (HTTPHeaderValues::namesEqual(header->first, "Content-Length")) {
            transfer.contentLength = HTTPHeaderValues::parseContentLength(header->second).value_or(-1);
        } else if (HTTPHeaderValues::namesEqual(header->first, "Retry-After")) {
            transfer.retryAfter = HTTPHeaderValues::parseRetryAfter(header->second);
        } else if (HTTPHeaderValues::namesEqual(header->first, "Location")) {
            transfer.hasLocation = true;
        }
    }
    return length;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (!transfer.headDelivered) {
        long status = 0;
        curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
        transfer.deliverHead(static_cast<int>(status));
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    if (!transfer.producer->offer(Bytes(bytes, bytes + length))) {
        // libcurl keeps the data and offers it again once the reader has caught up.
        return CURL_WRITEFUNC_PAUSE;
    }
    return length;
}

std::exception_ptr transferError(CURLcode code, const char* detail) {
    std::string message = curl_easy_strerror(code);
    if (detail != nullptr && detail[0] != '\0') {
        message += ": ";
        message += detail;
    }
    return std::make_exception_ptr(
        PlatformError(std::string(PlatformError::curlDomain), static_cast<std::int64_t>(code), message));
}

} // namespace

// Owns the multi handle and the thread that drives it. Other threads talk to it only through
// the command queue and curl_multi_wakeup.
class CurlByteStreamer::Engine {
public:
    explicit Engine(const Settings& settings) : multi_(curl_multi_init()) {
        if (multi_ == nullptr) {
            throw std::runtime_error("libcurl could not start");
        }
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, settings.maximumConnectionsPerHost);
        thread_ = std::thread([this] { run(); });
    }

    ~Engine() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        thread_.join();
        curl_multi_cleanup(multi_);
    }

    enum class Action { add, cancel, resume };

    void post(Action action, std::shared_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                if (action == Action::add) {
                    transfer->complete(std::make_exception_ptr(CancellationError()));
                }
                return;
            }
            commands_.push_back({action, std::move(transfer)});
        }
        curl_multi_wakeup(multi_);
    }

private:
    struct Command {
        Action action;
        std::shared_ptr<Transfer> transfer;
    };

    void run() {
        for (;;) {
            std::vector<Command> batch;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) {
                    batch.swap(commands_);
                    break;
                }
                batch.swap(commands_);
            }
            for (auto& command : batch) {
                apply(command);
            }
            int running = 0;
            curl_multi_perform(multi_, &running);
            collectFinished();
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        const auto cancelled = std::make_exception_ptr(CancellationError());
        for (auto& [easy, transfer] : active_) {
            curl_multi_remove_handle(multi_, easy);
            transfer->complete(cancelled);
        }
        active_.clear();
        std::lock_guard lock(mutex_);
        for (auto& command : commands_) {
            if (command.action == Action::add) {
                command.transfer->complete(cancelled);
            }
        }
        commands_.clear();
    }

    void apply(const Command& command) {
        CURL* easy = command.transfer->easy.get();
        switch (command.action) {
        case Action::add:
            if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
                command.transfer->complete(transferError(CURLE_FAILED_INIT, "cannot start"));
                return;
            }
            active_.emplace(easy, command.transfer);
            break;
        case Action::cancel:
            if (auto found = active_.find(easy); found != active_.end()) {
                curl_multi_remove_handle(multi_, easy);
                auto transfer = std::move(found->second);
                active_.erase(found);
                transfer->complete(std::make_exception_ptr(CancellationError()));
            }
            break;
        case Action::resume:
            if (active_.contains(easy)) {
                curl_easy_pause(easy, CURLPAUSE_CONT);
            }
            break;
        }
    }

    void collectFinished() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            auto found = active_.find(easy);
            if (found == active_.end()) {
                continue;
            }
            curl_multi_remove_handle(multi_, easy);
            auto transfer = std::move(found->second);
            active_.erase(found);
            transfer->complete(code == CURLE_OK ? nullptr : transferError(code, transfer->errorText));
        }
    }

    CURLM* multi_;
    std::mutex mutex_;
    std::vector<Command> commands_;
    bool stopping_ = false;
    std::map<CURL*, std::shared_ptr<Transfer>> active_;
    std::thread thread_;
};

CurlByteStreamer::CurlByteStreamer() : CurlByteStreamer(Settings{}) {}

CurlByteStreamer::CurlByteStreamer(Settings settings) : settings_(std::move(settings)) {
    initialiseCurlOnce();
    engine_ = std::make_shared<Engine>(settings_);
}

CurlByteStreamer::~CurlByteStreamer() = default;

namespace {

std::shared_ptr<Transfer> makeTransfer(const URL& url, std::int64_t offset,
                                       const CurlByteStreamer::Settings& settings) {
    auto transfer = std::make_shared<Transfer>();
    transfer->easy.reset(curl_easy_init());
    CURL* easy = transfer->easy.get();
    if (easy == nullptr) {
        throw std::runtime_error("libcurl could not create a request");
    }
    if (offset >= 1) {
        const std::string range = "Range: bytes=" + std::to_string(offset) + "-";
        transfer->headers.reset(curl_slist_append(nullptr, range.c_str()));
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.absoluteString().c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, settings.allowedProtocols.c_str());
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, settings.idleTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, settings.idleTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, settings.totalTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, settings.receiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "VellOne");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    return transfer;
}

} // namespace

Task<ByteStreamResponse> CurlByteStreamer::stream(URL url, std::int64_t offset) {
    checkCancellation();
    auto transfer = makeTransfer(url, offset, settings_);
    std::weak_ptr<Engine> weakEngine = engine_;
    std::weak_ptr<Transfer> weakTransfer = transfer;
    auto send = [weakEngine, weakTransfer](Engine::Action action) {
        auto engine = weakEngine.lock();
        auto target = weakTransfer.lock();
        if (engine && target) {
            engine->post(action, std::move(target));
        }
    };
    auto made = ByteChunkStream::make(
        settings_.bufferLimitBytes, [send] { send(Engine::Action::resume); },
        [send] { send(Engine::Action::cancel); });
    ByteChunkStream bytes = std::move(made.first);
    transfer->producer.emplace(std::move(made.second));
    engine_->post(Engine::Action::add, transfer);

    const OneShot<Head> headSlot = transfer->head;
    transfer.reset();
    auto registration = onCancel([send] { send(Engine::Action::cancel); });
    const Head head = co_await headSlot.value();
    registration.reset();

    co_return ByteStreamResponse{head.status, head.contentLength, head.status == 206,
                                 head.retryAfter, std::move(bytes)};
}

} // namespace vell
