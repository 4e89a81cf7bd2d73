#include "VellPlatform/Network/CurlClient.hpp"

#include <curl/curl.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace vell::platform {

namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool namesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

bool isFollowedRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpFailure cancellation() {
    return HttpFailure{true, 0, "cancelled"};
}

// One transfer. Made on the caller's thread; once handed to the worker only the worker touches
// it.
struct Entry {
    std::uint64_t id = 0;
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<curl_slist, ListDeleter> headers;
    // libcurl reads the request body from here, without a copy.
    std::optional<std::string> body;
    HttpHandlers handlers;
    bool followRedirects = false;
    // The answer being read; a redirect or an interim answer starts a new one.
    HttpResponseHead head;
    bool hasLocation = false;
    bool headDelivered = false;
    char errorText[CURL_ERROR_SIZE] = {};

    long responseCode() const {
        long status = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

    void deliverHead() {
        headDelivered = true;
        head.status = static_cast<int>(responseCode());
        if (handlers.head) {
            handlers.head(head);
        }
    }
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& entry = *static_cast<Entry*>(user);
    const std::size_t length = size * count;
    if (entry.headDelivered) {
        return length; // trailers
    }
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        entry.head.headers.clear();
        entry.hasLocation = false;
        return length;
    }
    try {
        if (line == "\r\n" || line == "\n") {
            const long status = entry.responseCode();
            // Interim answers and redirects that libcurl follows are not the answer.
            if ((status >= 100 && status < 200) ||
                (entry.followRedirects && isFollowedRedirect(status) && entry.hasLocation)) {
                return length;
            }
            entry.deliverHead();
            return length;
        }
        const auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            HttpHeader header{std::string(trimmed(line.substr(0, colon))),
                              std::string(trimmed(line.substr(colon + 1)))};
            if (namesEqual(header.name, "Location")) {
                entry.hasLocation = true;
            }
            entry.head.headers.push_back(std::move(header));
        }
    } catch (...) {
        return 0; // ends the transfer with a write error
    }
    return length;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& entry = *static_cast<Entry*>(user);
    const std::size_t length = size * count;
    try {
        if (!entry.headDelivered) {
            entry.deliverHead();
        }
        if (!entry.handlers.body) {
            return length;
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
        if (entry.handlers.body(std::span(bytes, length)) == HttpBodyAction::pause) {
            // libcurl keeps the piece and offers it again once the transfer is resumed.
            return CURL_WRITEFUNC_PAUSE;
        }
    } catch (...) {
        return 0;
    }
    return length;
}

std::unique_ptr<Entry> makeEntry(std::uint64_t id, HttpRequest request, HttpHandlers handlers) {
    auto entry = std::make_unique<Entry>();
    entry->id = id;
    entry->handlers = std::move(handlers);
    entry->followRedirects = request.followRedirects;
    entry->easy.reset(curl_easy_init());
    CURL* easy = entry->easy.get();
    if (easy == nullptr) {
        throw std::runtime_error("libcurl could not create a request");
    }
    for (const HttpHeader& header : request.headers) {
        curl_slist* appended =
            curl_slist_append(entry->headers.get(), (header.name + ": " + header.value).c_str());
        if (appended == nullptr) {
            throw std::bad_alloc();
        }
        (void)entry->headers.release();
        entry->headers.reset(appended);
    }
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, request.allowedProtocols.c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    if (request.followRedirects) {
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, request.redirectProtocols.c_str());
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, request.maximumRedirects);
    }
    if (request.body) {
        entry->body = std::move(request.body);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, entry->body->data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(entry->body->size()));
        if (request.method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    } else if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.connectTimeoutSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    }
    if (request.idleTimeoutSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, request.idleTimeoutSeconds);
    }
    if (request.totalTimeoutMilliseconds > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, request.totalTimeoutMilliseconds);
    }
    if (request.receiveBufferBytes > 0) {
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, request.receiveBufferBytes);
    }
    if (!request.keepsConnection) {
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
    if (!request.userAgent.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, entry->errorText);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, entry->headers.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, entry.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, entry.get());
    return entry;
}

HttpFailure transferFailure(CURLcode code, const char* detail) {
    std::string message = curl_easy_strerror(code);
    if (detail != nullptr && detail[0] != '\0') {
        message += ": ";
        message += detail;
    }
    return HttpFailure{false, static_cast<std::int64_t>(code), std::move(message)};
}

} // namespace

std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
    std::optional<std::string> found;
    for (const HttpHeader& header : headers) {
        if (namesEqual(header.name, name)) {
            found = header.value;
        }
    }
    return found;
}

// The multi handle, the command queue other threads talk to the worker through, and the
// transfers the worker runs. Kept alive by the client and by the worker while it runs.
struct HttpTransfer::Core {
    enum class Action { add, cancel, resume };
    struct Command {
        Action action;
        std::uint64_t id = 0;
        std::unique_ptr<Entry> entry;
    };

    explicit Core(const CurlClient::Settings& settings) : multi(curl_multi_init()) {
        if (multi == nullptr) {
            throw std::runtime_error("libcurl could not start");
        }
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, settings.maximumConnectionsPerHost);
    }
    ~Core() { curl_multi_cleanup(multi); }

    // False, leaving the command with the caller, once the client is stopping.
    bool post(Command& command) {
        std::lock_guard lock(mutex);
        if (stopping) {
            return false;
        }
        commands.push_back(std::move(command));
        // Under the lock, so the worker cannot have gone past its last look at the queue.
        curl_multi_wakeup(multi);
        return true;
    }

    void requestStop() {
        std::lock_guard lock(mutex);
        if (!stopping) {
            stopping = true;
            curl_multi_wakeup(multi);
        }
    }

    void run() {
        for (;;) {
            std::vector<Command> batch;
            bool stop = false;
            {
                std::lock_guard lock(mutex);
                batch.swap(commands);
                stop = stopping;
            }
            if (stop) {
                cancelEverything(batch);
                return;
            }
            for (Command& command : batch) {
                apply(command);
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            collectFinished();
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }

    void finish(std::unique_ptr<Entry> entry, std::optional<HttpFailure> failure) {
        if (!failure && !entry->headDelivered) {
            try {
                entry->deliverHead();
            } catch (...) {
                failure = transferFailure(CURLE_WRITE_ERROR, "the head was refused");
            }
        }
        // Counted out first, so whoever `complete` wakes sees the count without it.
        pending.fetch_sub(1);
        if (entry->handlers.complete) {
            try {
                entry->handlers.complete(failure);
            } catch (...) {
                // A handler's fault must not end the worker that serves every other transfer.
            }
        }
    }

    void apply(Command& command) {
        switch (command.action) {
        case Action::add: {
            Entry& entry = *command.entry;
            if (curl_multi_add_handle(multi, entry.easy.get()) != CURLM_OK) {
                finish(std::move(command.entry),
                       transferFailure(CURLE_FAILED_INIT, "cannot start"));
                return;
            }
            active.emplace(command.id, std::move(command.entry));
            break;
        }
        case Action::cancel:
            if (auto found = active.find(command.id); found != active.end()) {
                auto entry = std::move(found->second);
                active.erase(found);
                curl_multi_remove_handle(multi, entry->easy.get());
                finish(std::move(entry), cancellation());
            }
            break;
        case Action::resume:
            if (auto found = active.find(command.id); found != active.end()) {
                curl_easy_pause(found->second->easy.get(), CURLPAUSE_CONT);
            }
            break;
        }
    }

    void collectFinished() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            Entry* done = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
            const CURLcode code = message->data.result;
            if (done == nullptr) {
                continue;
            }
            auto found = active.find(done->id);
            if (found == active.end()) {
                continue;
            }
            auto entry = std::move(found->second);
            active.erase(found);
            curl_multi_remove_handle(multi, entry->easy.get());
            std::optional<HttpFailure> failure;
            if (code != CURLE_OK) {
                failure = transferFailure(code, entry->errorText);
            }
            finish(std::move(entry), std::move(failure));
        }
    }

    void cancelEverything(std::vector<Command>& batch) {
        for (auto& [id, entry] : active) {
            curl_multi_remove_handle(multi, entry->easy.get());
        }
        auto running = std::move(active);
        active.clear();
        for (auto& [id, entry] : running) {
            finish(std::move(entry), cancellation());
        }
        for (Command& command : batch) {
            if (command.action == Action::add) {
                finish(std::move(command.entry), cancellation());
            }
        }
    }

    CURLM* multi;
    std::atomic<std::uint64_t> nextID{1};
    std::atomic<std::size_t> pending{0};
    std::mutex mutex;
    std::vector<Command> commands;
    bool stopping = false;
    // The worker's own.
    std::map<std::uint64_t, std::unique_ptr<Entry>> active;
};

void HttpTransfer::cancel() const {
    if (auto core = core_.lock()) {
        Core::Command command{Core::Action::cancel, id_, nullptr};
        core->post(command);
    }
}

void HttpTransfer::resume() const {
    if (auto core = core_.lock()) {
        Core::Command command{Core::Action::resume, id_, nullptr};
        core->post(command);
    }
}

namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CurlClient::CurlClient() : CurlClient(Settings{}) {}

CurlClient::CurlClient(Settings settings) {
    initialiseCurlOnce();
    core_ = std::make_shared<HttpTransfer::Core>(settings);
    worker_ = std::thread([core = core_] { core->run(); });
    workerID_ = worker_.get_id();
}

CurlClient::~CurlClient() {
    if (std::this_thread::get_id() == workerID_) {
        // The last owner let go inside a handler: the worker ends on its own once it returns.
        core_->requestStop();
        if (worker_.joinable()) {
            worker_.detach();
        }
        return;
    }
    shutdown();
}

std::shared_ptr<CurlClient> CurlClient::shared() {
    static const std::shared_ptr<CurlClient> client = std::make_shared<CurlClient>();
    return client;
}

HttpTransfer CurlClient::start(HttpRequest request, HttpHandlers handlers) {
    const std::uint64_t id = core_->nextID.fetch_add(1);
    auto entry = makeEntry(id, std::move(request), std::move(handlers));
    curl_easy_setopt(entry->easy.get(), CURLOPT_PRIVATE, entry.get());
    core_->pending.fetch_add(1);
    HttpTransfer::Core::Command command{HttpTransfer::Core::Action::add, id, std::move(entry)};
    if (!core_->post(command)) {
        core_->finish(std::move(command.entry), cancellation());
        return HttpTransfer();
    }
    return HttpTransfer(core_, id);
}

void CurlClient::shutdown() {
    core_->requestStop();
    if (std::this_thread::get_id() == workerID_) {
        return;
    }
    std::lock_guard lock(joinMutex_);
    if (worker_.joinable()) {
        worker_.join();
    }
}

std::size_t CurlClient::pendingTransfers() const {
    return core_->pending.load();
}

} // namespace vell::platform
