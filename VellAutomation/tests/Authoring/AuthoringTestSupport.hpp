#pragma once

// A private agent-access folder per test, servers on its socket, and raw socket helpers for
// speaking the frame protocol by hand.

#include "VellAutomation/Authoring/CommandAuthoringBridge.hpp"
#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vell::testing {

// The code of the CommandAuthoringError that `action` throws; "" when it throws none.
template <class Action> std::string errorOf(Action action) {
    try {
        action();
    } catch (const CommandAuthoringError& error) {
        return error.code();
    }
    return "";
}

inline int rawConnect(const std::filesystem::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("connect failed");
    }
    return fd;
}

inline void writeRaw(int fd, const std::string& bytes) {
    if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        throw std::runtime_error("write failed");
    }
}

// The body of the next frame that is not a keep-alive.
inline std::string readFrame(int fd) {
    return CommandAuthoringBridge::receive(fd, 30, true);
}

// The answer of the echo server: the operation's name as `output`, the offset as `nextOffset`,
// and for `getRun` an error.
inline Task<CommandAuthoringResponse> echo(CommandAuthoringRequest request) {
    CommandAuthoringResponse response;
    if (request.operation == CommandAuthoringRequest::Operation::getRun) {
        response.error = CommandAuthoringError("run_not_found", "Run was deleted or expired.");
        co_return response;
    }
    response.output = std::string(rawValue(request.operation));
    response.nextOffset = request.offset;
    co_return response;
}

class AuthoringFixture : public ::testing::Test {
protected:
    ~AuthoringFixture() override {
        std::filesystem::remove_all(socketPath().parent_path(), ignored_);
    }

    std::shared_ptr<CommandAuthoringBridge::Server> start(CommandAuthoringBridge::Handler handler) {
        return CommandAuthoringBridge::Server::start(temporary_.path(), std::move(handler),
                                                     sharedThreadPool(), timing_);
    }
    std::shared_ptr<CommandAuthoringBridge::Server> startEcho() { return start(echo); }

    CommandAuthoringResponse call(CommandAuthoringRequest request) {
        return blockingWait(
            spawn(blockingWorkPool(),
                  CommandAuthoringBridge::call(std::move(request), temporary_.path(), timing_)));
    }
    std::string callError(CommandAuthoringRequest request) {
        return errorOf([&] { call(std::move(request)); });
    }

    std::filesystem::path socketPath() const {
        return CommandAuthoringBridge::socketURL(temporary_.path());
    }

    TemporaryFolder temporary_;
    CommandAuthoringBridge::Timing timing_;
    SystemClock clock_;
    std::error_code ignored_;
};

} // namespace vell::testing
