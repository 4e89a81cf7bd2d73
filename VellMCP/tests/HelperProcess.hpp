#pragma once

// The built helper program started as an agent application starts it: a child process whose
// standard input, output and error are pipes held by the test.

#include "VellCore/testing/Waiting.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vell::mcp::testing {

class HelperProcess {
public:
    HelperProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
        std::signal(SIGPIPE, SIG_IGN);
        int input[2], output[2], error[2];
        EXPECT_EQ(::pipe(input), 0);
        EXPECT_EQ(::pipe(output), 0);
        EXPECT_EQ(::pipe(error), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_adddup2(&actions, error[1], 2);
        for (int fd : {input[0], input[1], output[0], output[1], error[0], error[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<std::string> texts{program.string()};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        ::close(error[1]);
        in_ = input[1];
        out_ = output[0];
        err_ = error[0];
    }
    ~HelperProcess() {
        closeInput();
        if (pid_ > 0 && !exitStatus_)
            wait();
        ::close(out_);
        ::close(err_);
    }

    void writeLine(const std::string& line) { writeBytes(line + "\n"); }
    void writeBytes(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0);
            done += static_cast<std::size_t>(n);
        }
    }
    void send(const nlohmann::json& message) { writeLine(message.dump()); }
    void closeInput() {
        if (in_ >= 0)
            ::close(in_);
        in_ = -1;
    }

    // The next line of standard output; none at its end (or when the guard ran out).
    std::optional<std::string> readLine() {
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd ready{.fd = out_, .events = POLLIN, .revents = 0};
            const int waited = ::poll(
                &ready, 1,
                static_cast<int>(std::chrono::milliseconds(vell::testing::hangGuard).count()));
            if (waited <= 0) {
                ADD_FAILURE() << "no output from the helper";
                return std::nullopt;
            }
            char chunk[65536];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    nlohmann::json receive() {
        const auto line = readLine();
        EXPECT_TRUE(line) << "the helper's output ended";
        return line ? nlohmann::json::parse(*line) : nlohmann::json();
    }
    // Sends `message` and reads the one reply.
    nlohmann::json exchange(const nlohmann::json& message) {
        send(message);
        return receive();
    }

    // Closes the input, then waits for the exit status; everything the helper wrote to standard
    // error is in `errorText`.
    int wait() {
        closeInput();
        char chunk[4096];
        for (ssize_t n; (n = ::read(err_, chunk, sizeof chunk)) > 0;)
            errorText.append(chunk, static_cast<std::size_t>(n));
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return *exitStatus_;
    }
    // What is left on standard output after the input was closed.
    std::string remainingOutput() {
        std::string text = std::move(buffer_);
        char chunk[4096];
        for (ssize_t n; (n = ::read(out_, chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(n));
        return text;
    }

    std::string errorText;

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string buffer_;
    std::optional<int> exitStatus_;
};

} // namespace vell::mcp::testing
