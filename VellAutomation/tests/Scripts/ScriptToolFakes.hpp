#pragma once

// Fake script tools for the executor: a runner that keeps copies of the files it is handed and
// acts on markers in the script (FAIL: write error.txt to standard error and exit 1; HANG: run
// for a long time; BIG: print 5,000 bytes; MODE: print the run folder's mode), and a compiler that
// refuses a script containing "syntax" with a compiler-style error. Both log the run folder they
// saw.

#include "../Support/FakeTools.hpp"
#include "VellAutomation/Scripts/AppleScriptCommandExecutor.hpp"

#include <fstream>
#include <memory>
#include <sstream>

namespace vell::testing {

// The text up to the first line feed.
inline std::string trimmedLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

class ScriptToolFakes {
public:
    ScriptToolFakes() {
        std::filesystem::create_directory(runFolders());
        const std::string dir = tools_.folder().string();
        tools.runner =
            tools_.write("osascript", "D='" + dir + "'\n" +
                                          R"sh(cp "$1" "$D/last.applescript"; cp "$2" "$D/last.json"
dirname "$1" >> "$D/folders"
if grep -q FAIL "$1"; then cat "$D/error.txt" >&2; exit 1; fi
if grep -q HANG "$1"; then exec sleep 30; fi
if grep -q MODE "$1"; then stat -c %a "$(dirname "$1")"; exit 0; fi
if grep -q BIG "$1"; then head -c 5000 /dev/zero | tr '\0' y; exit 0; fi
printf '  done\n')sh");
        tools.compiler =
            tools_.write("osacompile", "D='" + dir + "'\n" + R"sh(dirname "$3" >> "$D/folders"
if grep -q syntax "$3"; then
  echo "$3:40:52: syntax error: Expected end of line but found identifier. (-2741)" >&2; exit 1
fi
touch "$2")sh");
    }

    // Where the executor under test makes its run folders.
    std::filesystem::path runFolders() const { return tools_.folder() / "runs"; }
    std::unique_ptr<AppleScriptCommandExecutor>
    executor(std::optional<double> timeout = std::nullopt) const {
        return std::make_unique<AppleScriptCommandExecutor>(timeout, tools, runFolders());
    }
    // An executor that picks its run folders' parent itself.
    std::unique_ptr<AppleScriptCommandExecutor> executorInTheDefaultFolder() const {
        return std::make_unique<AppleScriptCommandExecutor>(std::nullopt, tools);
    }
    void setError(const std::string& text) const {
        std::ofstream(tools_.folder() / "error.txt") << text;
    }
    std::string file(const std::string& name) const {
        std::stringstream contents;
        contents << std::ifstream(tools_.folder() / name).rdbuf();
        return contents.str();
    }
    bool runFoldersLeft() const { return !std::filesystem::is_empty(runFolders()); }
    std::string missing() const { return tools_.missing(); }

    AppleScriptTools tools;

private:
    FakeTools tools_;
};

} // namespace vell::testing
