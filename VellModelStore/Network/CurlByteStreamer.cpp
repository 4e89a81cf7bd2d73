#include "VellModelStore/Network/CurlByteStreamer.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellModelStore/Network/HTTPHeaderValues.hpp"
#include "VellPlatform/Network/CurlClient.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace vell {

namespace {

struct Head {
    int status = 0;
    std::int64_t contentLength = -1;
    std::optional<double> retryAfter;
};

// The caller's hold on one request: cancelling and resuming may be asked for before the
// client has handed out the transfer, and are carried out once it has.
class Control {
public:
    void attach(platform::HttpTransfer transfer) {
        bool cancel = false;
        {
            std::lock_guard lock(mutex_);
            transfer_ = std::move(transfer);
            cancel = cancelled_;
        }
        if (cancel) {
            transfer_.cancel();
        }
    }
    void cancel() {
        platform::HttpTransfer transfer;
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            transfer = transfer_;
        }
        transfer.cancel();
    }
    void resume() {
        platform::HttpTransfer transfer;
        {
            std::lock_guard lock(mutex_);
            transfer = transfer_;
        }
        transfer.resume();
    }

private:
    std::mutex mutex_;
    platform::HttpTransfer transfer_;
    bool cancelled_ = false;
};

// One request's answer as the client's worker thread delivers it.
struct Delivery {
    OneShot<Head> head;
    std::optional<ByteChunkStream::Producer> producer;
    bool headDelivered = false;
};

std::exception_ptr failureError(const platform::HttpFailure& failure) {
    if (failure.cancelled) {
        return std::make_exception_ptr(CancellationError());
    }
    return std::make_exception_ptr(
        PlatformError(std::string(PlatformError::curlDomain), failure.code, failure.message));
}

platform::HttpHandlers handlers(std::shared_ptr<Delivery> delivery,
                                std::function<void()> whenComplete) {
    platform::HttpHandlers handlers;
    handlers.head = [delivery](const platform::HttpResponseHead& head) {
        delivery->headDelivered = true;
        Head seen{head.status, -1, std::nullopt};
        if (auto length = head.header("Content-Length")) {
            seen.contentLength = HTTPHeaderValues::parseContentLength(*length).value_or(-1);
        }
        if (auto retryAfter = head.header("Retry-After")) {
            seen.retryAfter = HTTPHeaderValues::parseRetryAfter(*retryAfter);
        }
        delivery->head.resolve(seen);
    };
    handlers.body = [delivery](std::span<const std::uint8_t> bytes) {
        return delivery->producer->offer(Bytes(bytes.begin(), bytes.end()))
                   ? platform::HttpBodyAction::accept
                   : platform::HttpBodyAction::pause;
    };
    handlers.complete = [delivery, whenComplete = std::move(whenComplete)](
                            const std::optional<platform::HttpFailure>& failure) {
        whenComplete();
        if (!failure) {
            delivery->producer->finish();
            return;
        }
        const std::exception_ptr error = failureError(*failure);
        if (!delivery->headDelivered) {
            delivery->head.fail(error);
        }
        delivery->producer->finish(error);
    };
    return handlers;
}

platform::HttpRequest makeRequest(const URL& url, std::int64_t offset,
                                  const CurlByteStreamer::Settings& settings) {
    platform::HttpRequest request;
    request.url = url.absoluteString();
    request.method = "GET";
    if (offset >= 1) {
        request.headers.push_back({"Range", "bytes=" + std::to_string(offset) + "-"});
    }
    request.allowedProtocols = settings.allowedProtocols;
    request.followRedirects = true;
    request.redirectProtocols = "https";
    request.maximumRedirects = 10;
    request.connectTimeoutSeconds = settings.idleTimeoutSeconds;
    request.idleTimeoutSeconds = settings.idleTimeoutSeconds;
    request.totalTimeoutMilliseconds = settings.totalTimeoutSeconds * 1000;
    request.receiveBufferBytes = settings.receiveBufferBytes;
    request.userAgent = "VellOne";
    return request;
}

} // namespace

// The streamer's requests that have not ended, so that dropping the streamer ends them.
struct CurlByteStreamer::Running {
    std::mutex mutex;
    std::uint64_t nextKey = 1;
    std::map<std::uint64_t, std::weak_ptr<Control>> controls;

    std::uint64_t add(const std::shared_ptr<Control>& control) {
        std::lock_guard lock(mutex);
        const std::uint64_t key = nextKey++;
        controls.emplace(key, control);
        return key;
    }
    void remove(std::uint64_t key) {
        std::lock_guard lock(mutex);
        controls.erase(key);
    }
    void cancelAll() {
        std::map<std::uint64_t, std::weak_ptr<Control>> all;
        {
            std::lock_guard lock(mutex);
            all.swap(controls);
        }
        for (auto& [key, weak] : all) {
            if (auto control = weak.lock()) {
                control->cancel();
            }
        }
    }
};

CurlByteStreamer::CurlByteStreamer() : CurlByteStreamer(Settings{}) {}

CurlByteStreamer::CurlByteStreamer(Settings settings)
    : CurlByteStreamer(std::move(settings), platform::CurlClient::shared()) {}

CurlByteStreamer::CurlByteStreamer(Settings settings, std::shared_ptr<platform::CurlClient> client)
    : settings_(std::move(settings)), client_(std::move(client)),
      running_(std::make_shared<Running>()) {}

CurlByteStreamer::~CurlByteStreamer() {
    running_->cancelAll();
}

Task<ByteStreamResponse> CurlByteStreamer::stream(URL url, std::int64_t offset) {
    checkCancellation();
    auto control = std::make_shared<Control>();
    auto delivery = std::make_shared<Delivery>();
    auto made = ByteChunkStream::make(
        settings_.bufferLimitBytes, [control] { control->resume(); },
        [control] { control->cancel(); });
    ByteChunkStream bytes = std::move(made.first);
    delivery->producer.emplace(std::move(made.second));

    const std::uint64_t key = running_->add(control);
    std::weak_ptr<Running> running = running_;
    auto forget = [running, key] {
        if (auto alive = running.lock()) {
            alive->remove(key);
        }
    };
    const OneShot<Head> headSlot = delivery->head;
    control->attach(client_->start(makeRequest(url, offset, settings_),
                                   handlers(std::move(delivery), std::move(forget))));

    auto registration = onCancel([control] { control->cancel(); });
    const Head head = co_await headSlot.value();
    registration.reset();

    co_return ByteStreamResponse{head.status, head.contentLength, head.status == 206,
                                 head.retryAfter, std::move(bytes)};
}

} // namespace vell
