#pragma once

// Checks and runs command scripts with the system's script tools, as child processes: the
// compiler checks that a script compiles, the runner runs a command behind a fixed wrapper that
// reads the arguments from a JSON file. Each call works in a run folder of its own (mode 0700,
// inside the user's private runtime folder, else the temporary folder) that is removed on every
// way out, cancellation included.
//
// The tools' paths are injected. A desktop without them (this one: it has no AppleScript) gets
// "AppleScript is not available on this system." from every call.
//
// An actor; it does not hold its executor while a tool runs, so calls may overlap, each with its
// own folder and child process.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Protocols/CommandExecuting.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

struct AppleScriptTools {
    // Compiles a script file: `<compiler> -o <output> <script>`.
    std::string compiler = "/usr/bin/osacompile";
    // Runs a script file: `<runner> <script> <arguments.json>`.
    std::string runner = "/usr/bin/osascript";
};

class AppleScriptCommandExecutor final : public CommandExecuting {
public:
    // `timeout`: handed to every tool run; absent means no limit (as the application builds it).
    // `runFolderParent`: where run folders are made; absent: the private runtime folder
    // ($XDG_RUNTIME_DIR), else the temporary folder.
    explicit AppleScriptCommandExecutor(std::optional<double> timeout, AppleScriptTools tools = {},
                                        std::optional<std::filesystem::path> runFolderParent = {});

    // The eleven lines every command script runs behind (488 bytes).
    static const std::string wrapper;

    Executor& executor() override { return executor_; }

    // Returns when the compiler accepts wrapper plus script; throws CommandError with the reason.
    Task<void> validate(std::string script) override;
    // Resolves the arguments (their CommandError passes unchanged, before anything is made),
    // runs the script and returns its output: the first 4,096 bytes, trimmed.
    Task<std::string> execute(CommandInvocation invocation) override;

    // A script tool's error text made short: the script file's location, the label and the
    // trailing error number dropped, at most 600 characters; a generic message when nothing is
    // left or the text would reveal a run folder.
    static std::string readableError(std::string_view text);

private:
    Task<std::string> run(std::string tool, std::vector<std::string> arguments);
    std::filesystem::path makeDirectory() const;

    std::optional<double> timeout_;
    AppleScriptTools tools_;
    std::filesystem::path runFolderParent_;
    SerialExecutor executor_;
};

} // namespace vell
