#include "VellAutomation/Authoring/CommandAuthoringBridge.hpp"

#include "VellAutomation/Support/Digest.hpp"
#include "VellCore/Commands/CommandAuthoringMessages.hpp"
#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vell {
namespace {

CommandAuthoringError appNotRunning() {
    return CommandAuthoringError("app_not_running",
                                 "Open Vell One to manage commands, then retry.");
}

CommandAuthoringError resultUnknown() {
    return CommandAuthoringError(
        "command_result_unknown",
        "The connection ended before a result arrived. Reconnect and inspect the saved state and "
        "target app before retrying an action.");
}

CommandAuthoringResponse invalidRequestAnswer() {
    return CommandAuthoringResponse::failure(
        CommandAuthoringError("invalid_arguments", "Invalid or interrupted command request."));
}

// Seconds on a monotonic clock that keeps counting while the computer sleeps.
double continuousNow() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void setTimeouts(int fd, double seconds) {
    timeval wait{};
    wait.tv_sec = static_cast<time_t>(seconds);
    wait.tv_usec = static_cast<suseconds_t>((seconds - std::floor(seconds)) * 1e6);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

// Whether the process at the other end runs as this user.
bool peerIsThisUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials) {
        return false;
    }
    return credentials.uid == ::getuid();
}

bool makeAddress(const std::filesystem::path& path, sockaddr_un& address) {
    const std::string text = path.string();
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (text.size() + 1 > sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

bool connectTo(int fd, const sockaddr_un& address) {
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

int openStreamSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// Reads exactly `count` bytes before `deadline`; any shortfall is "app_not_running".
void readExactly(int fd, char* buffer, std::size_t count, double deadline) {
    std::size_t done = 0;
    while (done < count) {
        const double left = deadline - continuousNow();
        if (left <= 0) {
            throw appNotRunning();
        }
        pollfd waiting{.fd = fd, .events = POLLIN, .revents = 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::ceil(left * 1000)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            throw appNotRunning();
        }
        const ssize_t count_read = ::recv(fd, buffer + done, count - done, 0);
        if (count_read < 0 && errno == EINTR) {
            continue;
        }
        if (count_read <= 0) {
            throw appNotRunning();
        }
        done += static_cast<std::size_t>(count_read);
    }
}

// What a non-blocking one-byte peek says of the other end.
enum class PeerState { present, gone };

PeerState peekPeer(int fd) {
    char byte = 0;
    const ssize_t result = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (result > 0) {
        return PeerState::present;
    }
    if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return PeerState::present;
    }
    return PeerState::gone;
}

// After a failed exchange: whether the server can never carry the request out. The client
// stops writing (so a server that reads the request from now on finds the client gone and does
// not run it) and then asks whether bytes of the request still wait unread in the server's
// queue. Then it cannot have been run before, and it will not be after.
bool requestNeverTaken(int fd) {
    ::shutdown(fd, SHUT_WR);
    int unread = 0;
    return ::ioctl(fd, SIOCOUTQ, &unread) == 0 && unread > 0;
}

// Signalled once when a spawned task finishes, for a plain thread that waits with a limit.
class Completion {
public:
    template <class T> explicit Completion(const TaskHandle<T>& handle) : state_(new State) {
        std::shared_ptr<State> state = state_;
        handle.whenDone([state] {
            {
                std::lock_guard lock(state->mutex);
                state->done = true;
            }
            state->changed.notify_all();
        });
    }
    // False when `seconds` passed first.
    bool waitFor(double seconds) {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                        [&] { return state_->done; });
    }
    void wait() {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->done; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    std::shared_ptr<State> state_;
};

} // namespace

// ---- Path and frames ------------------------------------------------------------------------

std::filesystem::path
CommandAuthoringBridge::socketURL(const std::filesystem::path& accessDirectory) {
    std::string standardised =
        std::filesystem::absolute(accessDirectory).lexically_normal().string();
    while (standardised.size() > 1 && standardised.back() == '/') {
        standardised.pop_back();
    }
    const auto digest = automation_detail::sha256(standardised);
    const std::string folder = "vell-commands-" + std::to_string(::getuid()) + "-" +
                               automation_detail::lowerHex(digest.data(), 12);
    return std::filesystem::path("/tmp") / folder / "socket";
}

void CommandAuthoringBridge::send(std::string_view body, int fd) {
    if (body.size() > maximumBodyBytes) {
        throw appNotRunning();
    }
    std::string frame;
    frame.reserve(4 + body.size());
    const auto length = static_cast<std::uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        frame += static_cast<char>((length >> shift) & 0xFF);
    }
    frame.append(body);
    std::size_t written = 0;
    while (written < frame.size()) {
        const ssize_t count =
            ::send(fd, frame.data() + written, frame.size() - written, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            throw appNotRunning();
        }
        written += static_cast<std::size_t>(count);
    }
}

std::string CommandAuthoringBridge::receive(int fd, double seconds, bool acceptsKeepAlive) {
    for (;;) {
        const double deadline = continuousNow() + seconds;
        unsigned char header[4] = {};
        readExactly(fd, reinterpret_cast<char*>(header), sizeof header, deadline);
        const std::uint32_t length = (std::uint32_t(header[0]) << 24) |
                                     (std::uint32_t(header[1]) << 16) |
                                     (std::uint32_t(header[2]) << 8) | std::uint32_t(header[3]);
        if (length == 0 && acceptsKeepAlive) {
            continue; // a keep-alive restarts the wait
        }
        if (length == 0 || length > maximumBodyBytes) {
            throw appNotRunning();
        }
        std::string body(length, '\0');
        readExactly(fd, body.data(), length, deadline);
        return body;
    }
}

// ---- Descriptor -----------------------------------------------------------------------------

int CommandAuthoringBridge::Descriptor::fd() const {
    std::lock_guard lock(lock_);
    return fd_;
}

bool CommandAuthoringBridge::Descriptor::isStopping() const {
    std::lock_guard lock(lock_);
    return stopping_;
}

void CommandAuthoringBridge::Descriptor::close() {
    std::lock_guard lock(lock_);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    stopping_ = true;
}

void CommandAuthoringBridge::Descriptor::shutDown() {
    std::lock_guard lock(lock_);
    stopping_ = true;
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
}

// ---- Server ---------------------------------------------------------------------------------

struct CommandAuthoringBridge::Server::State {
    State(std::filesystem::path path, int fd, Handler handler, Executor& executor, Timing timing)
        : socketPath(std::move(path)), listener(fd), handler(std::move(handler)),
          executor(executor), timing(timing) {}

    const std::filesystem::path socketPath;
    Descriptor listener;
    const Handler handler;
    Executor& executor;
    const Timing timing;
    // Set once at start; joined or detached by the server's destructor.
    std::thread thread;
    OneShot<void> ended;
    std::atomic<std::size_t> failedAccepts{0};

    std::mutex mutex;
    TaskHandle<CommandAuthoringResponse> current; // the handler being awaited, if any
    bool cancelling = false;                      // shutdown: cancel every handler

    void acceptLoop();
    void serve(int fd);
    std::optional<CommandAuthoringResponse> answer(Descriptor& connection,
                                                   const CommandAuthoringRequest& request);
    void watchClient(Descriptor& connection, const TaskHandle<CommandAuthoringResponse>& handler,
                     Completion& completion);
    void cancelCurrent() {
        std::lock_guard lock(mutex);
        cancelling = true;
        current.cancel();
    }
};

std::shared_ptr<CommandAuthoringBridge::Server>
CommandAuthoringBridge::Server::start(const std::filesystem::path& accessDirectory, Handler handler,
                                      Executor& handlerExecutor, Timing timing) {
    const std::filesystem::path path = socketURL(accessDirectory);
    const std::string folder = path.parent_path().string();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw appNotRunning();
    }
    // The folder must be this user's own, a real folder, closed to everyone else; it is never
    // changed here, so a folder someone else prepared is refused rather than adopted.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || status.st_uid != ::getuid() ||
        !S_ISDIR(status.st_mode) || (status.st_mode & 0077) != 0) {
        throw appNotRunning();
    }
    sockaddr_un address{};
    if (!makeAddress(path, address)) {
        throw appNotRunning();
    }
    if (const int probe = openStreamSocket(); probe >= 0) {
        const bool answered = connectTo(probe, address);
        ::close(probe);
        if (answered) {
            throw CommandAuthoringError("command_busy", "Command authoring is already running.");
        }
    }
    ::unlink(path.c_str()); // a stale socket of a process that ended
    const int fd = openStreamSocket();
    if (fd < 0) {
        throw appNotRunning();
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        throw appNotRunning();
    }
    auto state = std::make_shared<State>(path, fd, std::move(handler), handlerExecutor, timing);
    state->thread = std::thread([state] { state->acceptLoop(); });
    return std::shared_ptr<Server>(new Server(std::move(state)));
}

CommandAuthoringBridge::Server::Server(std::shared_ptr<State> state) : state_(std::move(state)) {}

CommandAuthoringBridge::Server::~Server() {
    stop();
    state_->cancelCurrent();
    // The accept thread keeps its own reference to the state, so it may finish on its own.
    if (state_->ended.isResolved()) {
        state_->thread.join();
    } else {
        state_->thread.detach();
    }
}

void CommandAuthoringBridge::Server::stop() {
    state_->listener.shutDown(); // wakes a blocked accept at once
}

Task<void> CommandAuthoringBridge::Server::shutdown() {
    stop();
    state_->cancelCurrent();
    co_await state_->ended.value();
}

const std::filesystem::path& CommandAuthoringBridge::Server::socketPath() const {
    return state_->socketPath;
}

std::size_t CommandAuthoringBridge::Server::failedAccepts() const {
    return state_->failedAccepts.load();
}

void CommandAuthoringBridge::Server::State::acceptLoop() {
    while (!listener.isStopping()) {
        const int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            serve(fd);
            continue;
        }
        if (listener.isStopping()) {
            break;
        }
        ++failedAccepts;
        // A failed accept (no descriptor left, a connection aborted in the queue) passes: the
        // server keeps listening, after a short pause so that a lasting shortage does not spin.
        if (errno != EINTR) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    listener.close();
    ended.resolve();
}

void CommandAuthoringBridge::Server::State::serve(int fd) {
    Descriptor connection(fd);
    setTimeouts(fd, timing.serverSeconds);
    if (!peerIsThisUser(fd)) {
        return; // closed without a word
    }
    try {
        const CommandAuthoringRequest request =
            decodeAuthoringRequest(receive(fd, timing.serverSeconds, false));
        // A client that gave up while its connection waited in the queue has been told its
        // request did not run; so it must not run now.
        if (peekPeer(fd) == PeerState::gone) {
            return;
        }
        if (const auto response = answer(connection, request)) {
            send(encodeAuthoringMessage(*response), fd);
            return;
        }
    } catch (const std::exception&) {
        // answered below
    }
    try {
        send(encodeAuthoringMessage(invalidRequestAnswer()), fd);
    } catch (const std::exception&) {
        // the last attempt; the client is gone or not reading
    }
}

std::optional<CommandAuthoringResponse>
CommandAuthoringBridge::Server::State::answer(Descriptor& connection,
                                              const CommandAuthoringRequest& request) {
    auto run = [handler = handler, request]() { return handler(request); };
    TaskHandle<CommandAuthoringResponse> task = spawn(executor, std::move(run));
    {
        std::lock_guard lock(mutex);
        current = task;
        if (cancelling) {
            task.cancel();
        }
    }
    Completion completion(task);
    if (request.operation == CommandAuthoringRequest::Operation::test) {
        watchClient(connection, task, completion);
    }
    completion.wait();
    {
        std::lock_guard lock(mutex);
        current = {};
    }
    try {
        return task.result();
    } catch (const std::exception&) {
        return std::nullopt; // a handler must not fail; if one does, the fallback answers
    }
}

// While a test runs: cancels the handler as soon as the client leaves, and sends a keep-alive
// every `keepAliveSeconds` so that the client keeps waiting.
void CommandAuthoringBridge::Server::State::watchClient(
    Descriptor& connection, const TaskHandle<CommandAuthoringResponse>& handler,
    Completion& completion) {
    double lastKeepAlive = continuousNow();
    while (!completion.waitFor(timing.watchSeconds)) {
        if (peekPeer(connection.fd()) == PeerState::gone) {
            handler.cancel();
            return;
        }
        if (continuousNow() - lastKeepAlive >= timing.keepAliveSeconds) {
            try {
                send({}, connection.fd());
            } catch (const std::exception&) {
                handler.cancel();
                return;
            }
            lastKeepAlive = continuousNow();
        }
    }
}

// ---- Client ---------------------------------------------------------------------------------

namespace {

CommandAuthoringResponse exchange(CommandAuthoringBridge::Descriptor& descriptor,
                                  const CommandAuthoringRequest& request,
                                  const std::filesystem::path& path,
                                  const CommandAuthoringBridge::Timing& timing) {
    struct Closer {
        CommandAuthoringBridge::Descriptor& descriptor;
        ~Closer() { descriptor.close(); }
    } closer{descriptor};
    if (descriptor.isStopping()) {
        throw CancellationError();
    }
    const int fd = descriptor.fd();
    setTimeouts(fd, timing.clientSeconds);
    sockaddr_un address{};
    if (!makeAddress(path, address)) {
        throw appNotRunning();
    }
    if (!connectTo(fd, address)) {
        if (descriptor.isStopping()) {
            throw CancellationError();
        }
        throw appNotRunning();
    }
    if (!peerIsThisUser(fd)) {
        throw appNotRunning();
    }
    const std::string body = encodeAuthoringMessage(request);
    try {
        CommandAuthoringBridge::send(body, fd);
    } catch (const CommandAuthoringError&) {
        if (descriptor.isStopping()) {
            throw CancellationError();
        }
        // A request that never went out whole cannot be read, so it cannot have run.
        throw appNotRunning();
    }
    try {
        const bool keepAlives = request.operation == CommandAuthoringRequest::Operation::test;
        return decodeAuthoringResponse(
            CommandAuthoringBridge::receive(fd, timing.clientSeconds, keepAlives));
    } catch (const std::exception&) {
        if (descriptor.isStopping()) {
            throw CancellationError();
        }
        if (requestNeverTaken(fd)) {
            throw appNotRunning();
        }
        throw resultUnknown();
    }
}

} // namespace

Task<CommandAuthoringResponse> CommandAuthoringBridge::call(CommandAuthoringRequest request,
                                                            std::filesystem::path accessDirectory,
                                                            Timing timing) {
    const int fd = openStreamSocket();
    if (fd < 0) {
        throw appNotRunning();
    }
    auto descriptor = std::make_shared<Descriptor>(fd);
    auto work = [descriptor, request = std::move(request), path = socketURL(accessDirectory),
                 timing]() -> Task<CommandAuthoringResponse> {
        co_return exchange(*descriptor, request, path, timing);
    };
    TaskHandle<CommandAuthoringResponse> running = spawn(blockingWorkPool(), std::move(work));
    // Cancelling the caller reaches the blocked socket by shutting it down; the exchange then
    // ends at once and reports the cancellation.
    CancellationRegistration registration = onCancel([descriptor] { descriptor->shutDown(); });
    co_return co_await running.value();
}

} // namespace vell
