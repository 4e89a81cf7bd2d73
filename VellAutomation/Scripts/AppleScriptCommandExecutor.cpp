#include "VellAutomation/Scripts/AppleScriptCommandExecutor.hpp"

#include "VellAutomation/Processes/LauncherSystemProcess.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vell {
namespace {

constexpr std::size_t outputLimit = 4096;
constexpr std::string_view plainRunLine = "return my runCommand(params)";
constexpr std::string_view queryRunLine =
    "return my runCommand((my argumentValue(params, \"query\")) as text)";

std::filesystem::path defaultRunFolderParent() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        std::filesystem::path path(runtime);
        std::error_code ignored;
        if (path.is_absolute() && std::filesystem::is_directory(path, ignored)) {
            return path;
        }
    }
    return std::filesystem::temp_directory_path();
}

// Creates `path` holding `bytes`, readable by the owner only.
void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool written = fd >= 0;
    std::size_t done = 0;
    while (written && done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        written = count > 0;
        done += written ? static_cast<std::size_t>(count) : 0;
    }
    if (fd >= 0 && ::close(fd) != 0) {
        written = false;
    }
    if (!written) {
        throw CommandError::invalid("Command files could not be created.");
    }
}

// Removes the run folder with everything in it when the call ends, however it ends.
struct RunFolder {
    std::filesystem::path path;
    ~RunFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::string scriptText(std::string_view script, bool usesQueryInput) {
    std::string text = AppleScriptCommandExecutor::wrapper;
    if (usesQueryInput) {
        text.replace(text.find(plainRunLine), plainRunLine.size(), queryRunLine);
    }
    text += '\n';
    text += script;
    return text;
}

} // namespace

const std::string AppleScriptCommandExecutor::wrapper =
    "use framework \"Foundation\"\n"
    "use scripting additions\n"
    "on run argv\n"
    "  set payloadData to current application's NSData's dataWithContentsOfFile:(item 1 of "
    "argv)\n"
    "  set {params, parseError} to current application's NSJSONSerialization's "
    "JSONObjectWithData:payloadData options:0 |error|:(reference)\n"
    "  if params is missing value then error \"Invalid command arguments\"\n"
    "  return my runCommand(params)\n"
    "end run\n"
    "on argumentValue(params, keyName)\n"
    "  return params's objectForKey:keyName\n"
    "end argumentValue\n";

AppleScriptCommandExecutor::AppleScriptCommandExecutor(
    std::optional<double> timeout, AppleScriptTools tools,
    std::optional<std::filesystem::path> runFolderParent)
    : timeout_(timeout), tools_(std::move(tools)),
      runFolderParent_(runFolderParent ? std::move(*runFolderParent) : defaultRunFolderParent()),
      executor_(sharedThreadPool()) {}

std::filesystem::path AppleScriptCommandExecutor::makeDirectory() const {
    const auto path = runFolderParent_ / ("vell-command-" + UUID::random().uuidString());
    if (::mkdir(path.c_str(), 0700) != 0) {
        throw std::filesystem::filesystem_error("The run folder could not be created", path,
                                                std::error_code(errno, std::generic_category()));
    }
    return path;
}

Task<void> AppleScriptCommandExecutor::validate(std::string script) {
    co_await resumeOn(executor_);
    const RunFolder folder{makeDirectory()};
    const auto source = folder.path / "command.applescript";
    writeFile(source, scriptText(script, false));
    std::vector<std::string> arguments = {"-o", (folder.path / "validated.scpt").string(),
                                          source.string()};
    co_await run(tools_.compiler, std::move(arguments));
}

Task<std::string> AppleScriptCommandExecutor::execute(CommandInvocation invocation) {
    co_await resumeOn(executor_);
    const CommandArguments arguments = invocation.command.resolvedArguments(invocation.arguments);
    const RunFolder folder{makeDirectory()};
    const auto source = folder.path / "command.applescript";
    const auto argumentsFile = folder.path / "arguments.json";
    writeFile(source, scriptText(invocation.command.script, invocation.command.usesQueryInput));
    const std::string argumentsJSON = encodeJSON(arguments);
    writeFile(argumentsFile, argumentsJSON);
    std::vector<std::string> toolArguments = {source.string(), argumentsFile.string()};
    co_return co_await run(tools_.runner, std::move(toolArguments));
}

Task<std::string> AppleScriptCommandExecutor::run(std::string tool,
                                                  std::vector<std::string> arguments) {
    std::string message;
    try {
        const std::string output = co_await LauncherSystemProcess::run(
            std::move(tool), std::move(arguments), timeout_, "AppleScript", outputLimit);
        co_return std::string(text::trimmingWhitespacesAndNewlines(output));
    } catch (const CancellationError&) {
        message = "Execution stopped. The action may have partially completed; check the target "
                  "app before trying again.";
    } catch (const std::exception& error) {
        const std::string description = error.what();
        if (description.find("-1743") != std::string::npos) {
            message = "Allow Vell One to control the target app in System Settings → Privacy & "
                      "Security → Automation.";
        } else if (description.find("-1719") != std::string::npos ||
                   description.find("assistive access") != std::string::npos) {
            message = "This script needs Accessibility access. Enable Vell One in System "
                      "Settings → Privacy & Security → Accessibility.";
        } else {
            message = readableError(description);
        }
    }
    throw CommandError::invalid(std::move(message));
}

std::string AppleScriptCommandExecutor::readableError(std::string_view text) {
    static const std::regex location(
        R"(^[\s\S]*?\.applescript(?::[0-9]+){1,2}:\s*(?:(?:execution|syntax) error:|error:)\s*)");
    static const std::regex number(R"(\s*\(-?[0-9]+\)\s*$)");
    std::string cleaned = std::regex_replace(std::string(text), location, "",
                                             std::regex_constants::format_first_only);
    cleaned = std::regex_replace(cleaned, number, "");
    const std::string_view trimmed = text::trimmingWhitespacesAndNewlines(cleaned);
    if (!trimmed.empty() && trimmed.find("/vell-command-") == std::string_view::npos) {
        return std::string(text::graphemePrefix(trimmed, 600));
    }
    return "The script failed. Check the target app before trying again.";
}

} // namespace vell
