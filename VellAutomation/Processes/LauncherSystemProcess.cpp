#include "VellAutomation/Processes/LauncherSystemProcess.hpp"

#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Text/UTF8.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vell {
namespace {

constexpr std::size_t bufferBytes = 0x4000;
constexpr std::size_t errorTextBytes = 2000;

SystemClock& continuousClock() {
    static SystemClock clock(SystemClock::Kind::continuous);
    return clock;
}

// One child and the parent's ends of its two pipes; closes what is left on every way out.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        for (int& fd : fds_) {
            closeFD(fd);
        }
    }

    // fds: [output read, output write, error read, error write]
    std::array<int, 4> fds_{-1, -1, -1, -1};
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;

    static void closeFD(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    // Whether the child still runs; reaps it once it has ended.
    bool isRunning() {
        if (reaped || pid <= 0) {
            return false;
        }
        int result = 0;
        const pid_t done = ::waitpid(pid, &result, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) {
            reaped = true;
            status = result;
            return false;
        }
        return true;
    }
};

// Terminate, wait up to 0.3 seconds, kill, then wait for the end. Its pauses are a task of
// their own, outside the caller's cancellation, so they are really waited.
Task<void> stopChild(std::shared_ptr<Child> child) {
    auto& clock = continuousClock();
    if (child->isRunning()) {
        ::kill(child->pid, SIGTERM);
    }
    const double grace = clock.now() + 0.3;
    while (child->isRunning() && clock.now() < grace) {
        co_await clock.sleep(0.02);
    }
    if (child->isRunning()) {
        ::kill(child->pid, SIGKILL);
    }
    while (child->isRunning()) {
        co_await clock.sleep(0.02);
    }
}

Task<void> stop(std::shared_ptr<Child> child) {
    auto stopping = spawn(sharedThreadPool(), stopChild(std::move(child)));
    co_await stopping.value();
}

void launch(Child& child, const std::string& executable, const std::vector<std::string>& arguments,
            const std::string& name) {
    int output[2], errors[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        throw ProcessLaunchError("Couldn’t start " + name + ".");
    }
    child.fds_[0] = output[0];
    child.fds_[1] = output[1];
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        throw ProcessLaunchError("Couldn’t start " + name + ".");
    }
    child.fds_[2] = errors[0];
    child.fds_[3] = errors[1];
    for (const int fd : {child.fds_[0], child.fds_[2]}) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
            throw CommandError::invalid("Couldn’t prepare " + name + ".");
        }
    }
    checkCancellation();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, child.fds_[1], 1);
    posix_spawn_file_actions_adddup2(&actions, child.fds_[3], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const int failure =
        ::posix_spawn(&child.pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        child.pid = -1;
        if (failure == ENOENT || failure == ENOTDIR) {
            throw ProcessLaunchError(name + " is not available on this system.");
        }
        throw ProcessLaunchError("Couldn’t start " + name + ": " + std::strerror(failure) + ".");
    }
    Child::closeFD(child.fds_[1]);
    Child::closeFD(child.fds_[3]);
}

// One non-blocking read: bytes read, 0 at the end or when nothing waits; throws on a failure.
std::size_t readSome(int fd, char* buffer, const std::string& name, bool& failed) {
    for (;;) {
        const ssize_t count = ::read(fd, buffer, bufferBytes);
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        failed = true;
        (void)name;
        return 0;
    }
}

} // namespace

Task<void> LauncherSystemProcess::stream(std::string executable, std::vector<std::string> arguments,
                                         std::optional<double> timeout, std::string name,
                                         Receive receive) {
    co_await resumeOn(sharedThreadPool());
    auto child = std::make_shared<Child>();
    launch(*child, executable, arguments, name);
    auto& clock = continuousClock();
    const std::optional<double> deadline =
        timeout ? std::optional<double>(clock.now() + *timeout) : std::nullopt;
    std::string buffer(bufferBytes, '\0');
    std::string errorText;
    // Failures after the launch stop the child first; `failure` carries them past the stop.
    std::exception_ptr failure;
    for (;;) {
        if (isCancelled()) {
            failure = std::make_exception_ptr(CancellationError());
            break;
        }
        if (deadline && clock.now() >= *deadline) {
            failure = std::make_exception_ptr(CommandError::invalid(name + " took too long."));
            break;
        }
        const bool wasRunning = child->isRunning();
        bool readAnything = false, readFailed = false;
        if (const std::size_t count = readSome(child->fds_[0], buffer.data(), name, readFailed)) {
            readAnything = true;
            try {
                co_await receive(buffer.substr(0, count));
            } catch (...) {
                failure = std::current_exception();
                break;
            }
        }
        if (const std::size_t count = readSome(child->fds_[2], buffer.data(), name, readFailed)) {
            readAnything = true;
            if (errorText.size() < errorTextBytes) {
                errorText.append(buffer, 0, std::min(count, errorTextBytes - errorText.size()));
            }
        }
        if (readFailed) {
            failure = std::make_exception_ptr(
                CommandError::invalid("Couldn’t read " + name + " output."));
            break;
        }
        if (readAnything) {
            co_await yieldNow();
        } else if (wasRunning) {
            try {
                co_await clock.sleep(0.01);
            } catch (const CancellationError&) {
                failure = std::current_exception();
                break;
            }
        } else {
            break;
        }
    }
    if (failure) {
        co_await stop(child);
        std::rethrow_exception(failure);
    }
    if (!WIFEXITED(child->status) || WEXITSTATUS(child->status) != 0) {
        const std::string message = text::repairUTF8(errorText);
        throw CommandError::invalid(message.empty() ? name + " is unavailable." : message);
    }
}

Task<std::string> LauncherSystemProcess::run(std::string executable,
                                             std::vector<std::string> arguments,
                                             std::optional<double> timeout, std::string name,
                                             std::size_t outputLimit) {
    auto data = std::make_shared<std::string>();
    Receive capture = [data, outputLimit](std::string chunk) -> Task<void> {
        if (data->size() < outputLimit) {
            data->append(chunk, 0, outputLimit - data->size());
        }
        co_return;
    };
    co_await stream(std::move(executable), std::move(arguments), timeout, std::move(name),
                    std::move(capture));
    co_return text::repairUTF8(*data);
}

} // namespace vell
