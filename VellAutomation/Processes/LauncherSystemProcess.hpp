#pragma once

// Runs one system tool as a child process: started by absolute path with an argument list (no
// shell, no search path), the null device as standard input, standard output and standard error
// on two pipes read without blocking a worker thread. Standard output goes to the caller chunk
// by chunk (or its beginning is collected as text); an optional time-out and the caller's
// cancellation stop the child in order: terminate, a 0.3-second grace, then kill.
//
// Threads: both operations run on the shared worker pool whoever awaits them; any number may
// run at once, each owning its child, pipes and buffers.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// The tool could not be started. On this desktop a missing tool says so: "<name> is not
// available on this system."
class ProcessLaunchError : public Error {
public:
    using Error::Error;
};

class LauncherSystemProcess {
public:
    // Called with each chunk of standard output (1 to 16,384 bytes), in order, one at a time;
    // reading waits for it.
    using Receive = std::function<Task<void>(std::string chunk)>;

    // Returns when the child exited with status 0 and both pipes are read to the end. Fails with
    // CommandError "Couldn’t prepare <name>.", "<name> took too long.", "Couldn’t read <name>
    // output.", "<name> is unavailable." or the child's error text (its first 2,000 bytes); with
    // ProcessLaunchError when it cannot start; with `receive`'s error; with CancellationError.
    static Task<void> stream(std::string executable, std::vector<std::string> arguments,
                             std::optional<double> timeout, std::string name, Receive receive);

    // `stream` collecting the first `outputLimit` bytes of standard output, decoded as UTF-8
    // (invalid sequences as U+FFFD), untrimmed. The rest is read and dropped.
    static Task<std::string> run(std::string executable, std::vector<std::string> arguments,
                                 std::optional<double> timeout, std::string name,
                                 std::size_t outputLimit);
};

} // namespace vell
