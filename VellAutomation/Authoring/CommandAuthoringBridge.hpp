#pragma once

// The one channel between the helper program and the running application for everything that
// writes or runs: a Unix-domain stream socket in a folder private to the user, whose path both
// programs compute from the agent-access folder. Each connection carries one request frame and
// one answer frame (possibly preceded by keep-alives during a test run); both ends accept only a
// peer that runs as the same user.
//
// Frame: a 4-byte big-endian body length, then the body (1 to 1,048,576 bytes of JSON). A
// length of 0 is a keep-alive, sent only by the server while it runs a `test` request.
//
// Threads: every socket call blocks, so none runs on a caller's executor. The server accepts
// and serves on a thread of its own, one connection at a time; the handler runs as a task on
// the executor given at start. A client call runs its exchange on the blocking-work pool and
// only awaits it there.

#include "VellCore/Commands/CommandAuthoringRequest.hpp"
#include "VellCore/Commands/CommandAuthoringResponse.hpp"
#include "VellCore/Concurrency/Executor.hpp"
#include "VellCore/Concurrency/Task.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

// The waits of the channel. The defaults are the protocol's; tests shorten them.
struct CommandAuthoringTiming {
    // Server: per socket operation and per request frame.
    double serverSeconds = 5;
    // Client: per socket operation and per answer frame (a keep-alive restarts the wait).
    double clientSeconds = 40;
    // Server, during a `test`: how often a keep-alive frame goes out.
    double keepAliveSeconds = 10;
    // Server, during a `test`: how often it looks whether the client is still there.
    double watchSeconds = 0.1;
};

class CommandAuthoringBridge {
public:
    // Answers one request; never fails (a failure is an answer carrying `error`). Cancelled when
    // the client of a `test` request leaves.
    using Handler = std::function<Task<CommandAuthoringResponse>(CommandAuthoringRequest)>;

    using Timing = CommandAuthoringTiming;

    // The largest body of a frame, in bytes.
    static constexpr std::size_t maximumBodyBytes = 1048576;

    // "/tmp/vell-commands-<uid>-<first 12 bytes of SHA-256 of the standardised folder path, in
    // hex>/socket". Pure: creates nothing. The folder path is made absolute and standardised
    // ("." and ".." removed, no trailing separator); symbolic links are not resolved.
    static std::filesystem::path socketURL(const std::filesystem::path& accessDirectory);

    // A socket descriptor guarded by a lock, so that a shut-down from another thread (a stop, a
    // cancellation) wakes a blocked call at once and never touches a descriptor already closed.
    class Descriptor {
    public:
        explicit Descriptor(int fd) : fd_(fd) {}
        ~Descriptor() { close(); }
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;

        // The descriptor, or -1 once closed.
        int fd() const;
        bool isStopping() const;
        // Closes it (once) and marks it stopping.
        void close();
        // Marks it stopping and shuts the socket down both ways; it stays open until closed.
        void shutDown();

    private:
        mutable std::mutex lock_;
        int fd_ = -1;
        bool stopping_ = false;
    };

    // The listening side, created by the application at start-up and kept until it quits.
    class Server {
    public:
        // Prepares the socket folder (created 0700; it must be the user's own folder granting
        // nothing to group or others), checks that no other server answers, binds (0600),
        // listens and starts accepting. Throws CommandAuthoringError: "command_busy" when
        // another server answers on the path, "app_not_running" for every other failure.
        static std::shared_ptr<Server> start(const std::filesystem::path& accessDirectory,
                                             Handler handler, Executor& handlerExecutor,
                                             Timing timing = {});
        // Stops accepting; the connection being served, if any, is finished. Any thread, any
        // number of times.
        void stop();
        // Stops, cancels the handler of the connection being served and waits until the accept
        // thread has ended. Await it from any executor but the handler's own when that one is
        // a single thread the handler needs.
        Task<void> shutdown();
        // Stops and cancels like shutdown() without waiting.
        ~Server();

        const std::filesystem::path& socketPath() const;
        // How many accepts have failed so far (each one passed over), for diagnostics.
        std::size_t failedAccepts() const;

    private:
        struct State;
        explicit Server(std::shared_ptr<State> state);
        std::shared_ptr<State> state_;
    };

    // The helper program's side: connects, checks that the server runs as the same user, sends
    // the request and returns the answer (an answer carrying `error` is a successful call).
    // Throws CommandAuthoringError "app_not_running" when nothing answers or the request never
    // reached the application whole, "command_result_unknown" when the request may have been
    // carried out but no readable answer came; CancellationError when the calling task is
    // cancelled.
    static Task<CommandAuthoringResponse> call(CommandAuthoringRequest request,
                                               std::filesystem::path accessDirectory,
                                               Timing timing = {});

    // Frames. `send` throws "app_not_running" for a body over the limit or a failed write;
    // `receive` throws it for a late, short, empty (unless keep-alives are accepted) or oversize
    // frame. Blocking; plain threads only.
    static void send(std::string_view body, int fd);
    static std::string receive(int fd, double seconds, bool acceptsKeepAlive);
};

} // namespace vell
