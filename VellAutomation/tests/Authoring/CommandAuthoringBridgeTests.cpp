#include "AuthoringTestSupport.hpp"
#include "VellCore/Commands/CommandAuthoringMessages.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/testing/Waiting.hpp"

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <regex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vell {
namespace {

using testing::AuthoringFixture;
using testing::errorOf;
using testing::rawConnect;
using testing::readFrame;
using testing::writeRaw;
using Operation = CommandAuthoringRequest::Operation;
using Bridge = CommandAuthoringBridge;

TEST(CommandAuthoringBridgePath, OneFolderOnePath) {
    const auto path = Bridge::socketURL("/home/ada/Agent Access");
    EXPECT_TRUE(std::regex_match(
        path.string(),
        std::regex("/tmp/vell-commands-" + std::to_string(::getuid()) + "-[0-9a-f]{24}/socket")))
        << path;
    const struct {
        const char* spelling;
        bool same;
    } cases[] = {
        {"/home/ada/Agent Access/", true}, {"/home/ada/./Agent Access", true},
        {"/home/ada//Agent Access", true}, {"/home/ada/x/../Agent Access", true},
        {"/home/ada/Agent access", false}, {"/home/bob/Agent Access", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Bridge::socketURL(c.spelling) == path, c.same) << c.spelling;
    }
}

TEST(CommandAuthoringBridgeFrames, LengthsAndKeepAlives) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int writer = pair[0], reader = pair[1];
    // Big frames need a reader while they are written.
    const auto roundTrip = [&](const std::string& body) {
        std::thread sending([&] { Bridge::send(body, writer); });
        std::string received = Bridge::receive(reader, 5, false);
        sending.join();
        return received;
    };
    const std::string largest(Bridge::maximumBodyBytes, 'x');
    EXPECT_EQ(roundTrip(largest), largest);
    EXPECT_EQ(errorOf([&] { Bridge::send(largest + "x", writer); }), "app_not_running");

    // Keep-alives are skipped where accepted and broken frames elsewhere.
    writeRaw(writer, std::string(4, '\0'));
    Bridge::send("{}", writer);
    EXPECT_EQ(Bridge::receive(reader, 5, true), "{}");

    const struct {
        std::string bytes;
        const char* why;
    } broken[] = {
        {std::string(4, '\0'), "a keep-alive where none is accepted"},
        {std::string("\x00\x10\x00\x01", 4), "a length over the limit"},
        {std::string("\x00\x00\x00\x05{}", 6), "a body that stops short"},
        {std::string("\x00\x00", 2), "a length that stops short"},
    };
    for (const auto& c : broken) {
        int frame[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, frame), 0);
        writeRaw(frame[0], c.bytes);
        ::shutdown(frame[0], SHUT_WR);
        EXPECT_EQ(errorOf([&] { Bridge::receive(frame[1], 5, false); }), "app_not_running")
            << c.why;
        ::close(frame[0]);
        ::close(frame[1]);
    }
    // Nothing within the wait.
    EXPECT_EQ(errorOf([&] { Bridge::receive(reader, 0.05, true); }), "app_not_running");
    ::close(writer);
    ::close(reader);
}

class CommandAuthoringBridgeTest : public AuthoringFixture {};

TEST_F(CommandAuthoringBridgeTest, ServesOneRequestPerConnection) {
    auto server = startEcho();
    const CommandAuthoringRequest request{.offset = 3, .operation = Operation::list};
    const auto response = call(request);
    EXPECT_EQ(response.output, "list");
    EXPECT_EQ(response.nextOffset, 3);

    struct stat status {};
    ASSERT_EQ(::lstat(server->socketPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::lstat(server->socketPath().parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // An answer that carries an error is still a successful call.
    const auto refused = call(CommandAuthoringRequest{.operation = Operation::getRun});
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code(), "run_not_found");
}

TEST_F(CommandAuthoringBridgeTest, StartRefusesABusyOrUnsafeFolder) {
    EXPECT_EQ(callError(CommandAuthoringRequest{}), "app_not_running") << "no server yet";
    {
        auto first = startEcho();
        EXPECT_EQ(errorOf([&] { startEcho(); }), "command_busy");
    }
    // The first server has ended and left its socket file; the next start replaces it.
    EXPECT_TRUE(std::filesystem::exists(socketPath(), ignored_));
    EXPECT_EQ(callError(CommandAuthoringRequest{}), "app_not_running") << "a stale socket";
    {
        auto next = startEcho();
        EXPECT_EQ(call(CommandAuthoringRequest{}).output, "list");
    }

    const auto folder = socketPath().parent_path();
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(errorOf([&] { startEcho(); }), "app_not_running") << "a folder others can read";
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);

    std::filesystem::remove_all(folder);
    std::filesystem::create_directory_symlink(temporary_.path(), folder);
    EXPECT_EQ(errorOf([&] { startEcho(); }), "app_not_running") << "a symbolic link";
}

TEST_F(CommandAuthoringBridgeTest, BrokenRequestsGetTheFallbackAnswer) {
    timing_.serverSeconds = 0.2;
    auto server = startEcho();
    const struct {
        std::string bytes;
        const char* why;
    } cases[] = {
        {"", "a client that sends nothing"},
        {std::string(4, '\0'), "a frame of length 0"},
        {std::string("\x00\x10\x00\x01", 4), "a frame announcing more than 1 MiB"},
        {std::string("\x00\x00\x00\x02[]", 6), "JSON that is not a request"},
        {std::string("\x00\x00\x00\x14{\"operation\":\"List\"}", 24), "an unknown operation"},
    };
    for (const auto& c : cases) {
        const int fd = rawConnect(socketPath());
        writeRaw(fd, c.bytes);
        const auto answer = decodeAuthoringResponse(readFrame(fd));
        ASSERT_TRUE(answer.error) << c.why;
        EXPECT_EQ(*answer.error, CommandAuthoringError("invalid_arguments",
                                                       "Invalid or interrupted command request."))
            << c.why;
        ::close(fd);
        // The server goes on with the next client.
        EXPECT_EQ(call(CommandAuthoringRequest{}).output, "list") << c.why;
    }
}

TEST_F(CommandAuthoringBridgeTest, TestRunsKeepTheClientWaiting) {
    timing_.clientSeconds = 0.2;
    timing_.keepAliveSeconds = 0.05;
    timing_.watchSeconds = 0.01;
    // A handler that outlasts the client's wait several times over.
    auto server = start([this](CommandAuthoringRequest request) -> Task<CommandAuthoringResponse> {
        co_await clock_.sleep(0.6);
        CommandAuthoringResponse response;
        response.output = std::string(rawValue(request.operation));
        co_return response;
    });
    EXPECT_EQ(call(CommandAuthoringRequest{.operation = Operation::test}).output, "test");
    // Without keep-alives the same wait ends in an unknown result: the request was taken.
    EXPECT_EQ(callError(CommandAuthoringRequest{.operation = Operation::list}),
              "command_result_unknown");
}

TEST_F(CommandAuthoringBridgeTest, AClientThatLeavesDuringATestCancelsItsHandler) {
    timing_.watchSeconds = 0.01;
    std::atomic<bool> started = false, cancelled = false;
    testing::Signal signal;
    auto server = start([&](CommandAuthoringRequest request) -> Task<CommandAuthoringResponse> {
        if (request.operation != Operation::test) {
            co_return co_await testing::echo(request);
        }
        started = true;
        signal.notify();
        try {
            co_await OneShot<void>().value(); // never resolved
        } catch (const CancellationError&) {
            cancelled = true;
            signal.notify();
            throw;
        }
        co_return CommandAuthoringResponse{};
    });
    const int fd = rawConnect(socketPath());
    Bridge::send(encodeAuthoringMessage(CommandAuthoringRequest{.operation = Operation::test}), fd);
    ASSERT_TRUE(signal.waitUntil([&] { return started.load(); }));
    ::close(fd);
    EXPECT_TRUE(signal.waitUntil([&] { return cancelled.load(); }));
    // The server goes on with the next client after dropping the departed one's answer.
    EXPECT_EQ(call(CommandAuthoringRequest{}).output, "list");
}

// A client in another process: its frames reach the server whole, and a client process that
// dies in the middle of a test run takes its run with it.
TEST_F(CommandAuthoringBridgeTest, ClientsInAnotherProcess) {
    timing_.watchSeconds = 0.01;
    std::atomic<bool> started = false, cancelled = false;
    testing::Signal signal;
    auto server = start([&](CommandAuthoringRequest request) -> Task<CommandAuthoringResponse> {
        if (request.operation != Operation::test) {
            co_return co_await testing::echo(request);
        }
        started = true;
        signal.notify();
        try {
            co_await OneShot<void>().value(); // never resolved
        } catch (const CancellationError&) {
            cancelled = true;
            signal.notify();
            throw;
        }
        co_return CommandAuthoringResponse{};
    });
    const std::string big(900000, 'q'); // a request of several socket buffers
    // `vanish`: killed once its request runs.
    const auto child = [&](Operation operation, bool vanish) {
        int pipeEnds[2];
        EXPECT_EQ(::pipe(pipeEnds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only system calls here: the parent's threads do not exist in this process.
            ::close(pipeEnds[0]);
            try {
                const int fd = rawConnect(socketPath());
                Bridge::send(encodeAuthoringMessage(
                                 CommandAuthoringRequest{.query = big, .operation = operation}),
                             fd);
                const std::string answer = readFrame(fd);
                writeRaw(pipeEnds[1], answer);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        if (vanish) {
            EXPECT_TRUE(signal.waitUntil([&] { return started.load(); }));
            ::kill(pid, SIGKILL);
        }
        std::string answer;
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
            answer.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(pipeEnds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_EQ(WIFSIGNALED(status), vanish);
        EXPECT_EQ(WIFEXITED(status) && WEXITSTATUS(status) == 0, !vanish);
        return answer;
    };
    EXPECT_EQ(decodeAuthoringResponse(child(Operation::searchRuns, false)).output, "searchRuns");
    EXPECT_EQ(child(Operation::test, true), "");
    EXPECT_TRUE(signal.waitUntil([&] { return cancelled.load(); }));
    EXPECT_EQ(call(CommandAuthoringRequest{}).output, "list");
}

TEST_F(CommandAuthoringBridgeTest, CancellingAWaitingCallReportsCancellation) {
    testing::Signal signal;
    std::atomic<bool> started = false;
    auto server = start([&](CommandAuthoringRequest) -> Task<CommandAuthoringResponse> {
        started = true;
        signal.notify();
        co_await OneShot<void>().value();
        co_return CommandAuthoringResponse{};
    });
    auto handle = spawn(sharedThreadPool(),
                        Bridge::call(CommandAuthoringRequest{}, temporary_.path(), timing_));
    ASSERT_TRUE(signal.waitUntil([&] { return started.load(); }));
    handle.cancel();
    ASSERT_TRUE(testing::finishes(handle));
    EXPECT_THROW(handle.result(), CancellationError);

    // Cancelled before it starts: no exchange at all.
    auto early = spawn(sharedThreadPool(),
                       Bridge::call(CommandAuthoringRequest{}, temporary_.path(), timing_));
    early.cancel();
    ASSERT_TRUE(testing::finishes(early));
    EXPECT_THROW(early.result(), CancellationError);
}

TEST_F(CommandAuthoringBridgeTest, ConcurrentClientsAreServedOneAtATime) {
    std::atomic<int> active = 0, most = 0;
    auto server = start([&](CommandAuthoringRequest request) -> Task<CommandAuthoringResponse> {
        most = std::max(most.load(), ++active);
        co_await clock_.sleep(0.005);
        --active;
        CommandAuthoringResponse response;
        response.deletedID = request.commandID;
        co_return response;
    });
    std::vector<UUID> ids(8);
    std::vector<TaskHandle<CommandAuthoringResponse>> calls;
    for (auto& id : ids) {
        id = UUID::random();
        calls.push_back(spawn(
            blockingWorkPool(),
            Bridge::call(CommandAuthoringRequest{.operation = Operation::delete_, .commandID = id},
                         temporary_.path(), timing_)));
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ASSERT_TRUE(testing::finishes(calls[i]));
        EXPECT_EQ(calls[i].result().deletedID, ids[i]);
    }
    EXPECT_EQ(most.load(), 1);
}

TEST_F(CommandAuthoringBridgeTest, ARequestWhoseClientGaveUpInTheQueueDoesNotRun) {
    OneShot<void> release;
    std::vector<Operation> served;
    std::mutex mutex;
    auto server = start([&](CommandAuthoringRequest request) -> Task<CommandAuthoringResponse> {
        {
            std::lock_guard lock(mutex);
            served.push_back(request.operation);
        }
        if (request.operation == Operation::get) {
            co_await release.value();
        }
        co_return CommandAuthoringResponse{};
    });
    auto first =
        spawn(blockingWorkPool(), Bridge::call(CommandAuthoringRequest{.operation = Operation::get},
                                               temporary_.path(), timing_));
    ASSERT_TRUE(testing::eventually([&] {
        std::lock_guard lock(mutex);
        return !served.empty();
    }));
    // Waits behind the first connection and gives up: nothing ran, so it may simply retry.
    auto impatient = timing_;
    impatient.clientSeconds = 0.1;
    EXPECT_EQ(errorOf([&] {
                  blockingWait(
                      spawn(blockingWorkPool(),
                            Bridge::call(CommandAuthoringRequest{.operation = Operation::create},
                                         temporary_.path(), impatient)));
              }),
              "app_not_running");
    release.resolve();
    ASSERT_TRUE(testing::finishes(first));
    call(CommandAuthoringRequest{.operation = Operation::list});
    std::lock_guard lock(mutex);
    EXPECT_EQ(served, (std::vector{Operation::get, Operation::list}));
}

TEST_F(CommandAuthoringBridgeTest, AFailedAcceptKeepsTheServerListening) {
    auto server = startEcho();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    // Every descriptor below the lowest free one is taken, so a limit there leaves none.
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit starved = original;
    starved.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &starved), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath().c_str());
    const int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const bool failed = testing::eventually([&] { return server->failedAccepts() > 0; });
    ::setrlimit(RLIMIT_NOFILE, &original);
    ASSERT_EQ(connected, 0);
    ASSERT_TRUE(failed);

    Bridge::send(encodeAuthoringMessage(CommandAuthoringRequest{}), fd);
    EXPECT_EQ(decodeAuthoringResponse(readFrame(fd)).output, "list");
    ::close(fd);
}

} // namespace
} // namespace vell
