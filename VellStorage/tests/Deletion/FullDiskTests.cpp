// The store on a disk that is really full: a small tmpfs of the test's own, mounted in a user
// and mount namespace so that no privileges are needed. The scenario runs in a new process of
// the test program (a namespace can only be entered by a process with one thread), which
// reports what went wrong on its standard error.

#include "VellStorage/tests/Notes/NoteStoreFixture.hpp"

#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Diagnostics/VellError.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

extern char** environ;

namespace vell::storage {
namespace {

namespace fs = std::filesystem;
using namespace testing;

bool writeFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// Makes this (single-threaded) process root of a user namespace of its own with a mount
// namespace, and mounts a tmpfs of `bytes` at `folder`. False when the system allows neither.
bool mountSmallDisk(const fs::path& folder, std::size_t bytes) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    writeFile("/proc/self/setgroups", "deny");
    if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return false;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const std::string options = "size=" + std::to_string(bytes);
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Fills the file system holding `file` to the last byte.
void fillDisk(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string chunk(1 << 16, 'x');
    for (std::size_t size = chunk.size(); size > 0; size /= 2) {
        while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
        }
    }
    ::fsync(fd);
    ::close(fd);
}

// The scenario's findings; the child exits 0 only without any.
struct Findings {
    std::ostringstream text;
    bool any = false;
    void check(bool condition, const std::string& what) {
        if (condition)
            return;
        any = true;
        text << what << "\n";
    }
};

template <class T> T wait(Task<T> task) {
    return blockingWait(std::move(task));
}
void wait(Task<void> task) {
    blockingWait(std::move(task));
}

// The scenario's exit status when the system allows no namespaces (or the process has more
// than one thread, as under some sanitizers).
constexpr int noSmallDisk = 77;

void fullDiskScenario() {
    TemporaryFolder folder;
    const fs::path disk = folder / "disk";
    fs::create_directories(disk);
    if (!mountSmallDisk(disk, 24u << 20)) {
        std::error_code ignored;
        fs::remove_all(folder.path(), ignored);
        _exit(noSmallDisk);
    }
    Findings findings;
    try {
        auto store = makeOwnedActor<SQLiteStore>(
            disk / "Vell One/vell.sqlite", std::nullopt, std::nullopt, 300,
            SQLiteStore::Environment{.eventLog = [](std::string, std::string) {}});
        const std::string words(200000, 'w');
        NoteDocument kept = makeNote(1, "Kept", Date(700000100), words);
        NoteDocument removed = makeNote(2, "Removed", Date(700000200), words);
        wait(store->upsert(kept));
        wait(store->upsert(removed));
        fillDisk(disk / "filler");

        // A save fails with the store's words, naming no path, and loses nothing.
        NoteDocument changed = kept;
        changed.setUserNotes(std::string(300000, 'c'));
        try {
            wait(store->upsert(changed));
            findings.check(false, "a save on a full disk succeeded");
        } catch (const std::exception& error) {
            const std::string message = error.what();
            findings.check(message.find(disk.string()) == std::string::npos,
                           "the save's error names a path: " + message);
            if (const auto* vell = dynamic_cast<const VellError*>(&error); vell && vell->cause()) {
                findings.check(vell->cause()->reason() == DiagnosticCause::Reason::storageFull,
                               "the save's error is not classified as a full disk: " + message);
            }
        }
        const auto stored = wait(store->note(kept.id));
        findings.check(stored && *stored == kept, "the note a failed save touched changed");

        // A deletion still goes through, and gives the note's space back.
        const fs::path removedFolder = [&] {
            const auto url = wait(store->directory(removed.id));
            return url ? fs::path(url->path()) : fs::path();
        }();
        try {
            wait(store->deleteNote(removed.id));
        } catch (const std::exception& error) {
            findings.check(false, std::string("the deletion failed: ") + error.what());
        }
        findings.check(!wait(store->note(removed.id)), "the deleted note is still stored");
        findings.check(!removedFolder.empty() && !fs::exists(removedFolder),
                       "the deleted note's folder is still there");
        findings.check(wait(store->note(kept.id)) == kept, "the other note changed");
    } catch (const std::exception& error) {
        findings.check(false, std::string("unexpected failure: ") + error.what());
    }
    ::umount(disk.c_str());
    std::error_code ignored;
    fs::remove_all(folder.path(), ignored); // _exit runs no destructors
    if (findings.any) {
        const std::string text = findings.text.str();
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text.data(), text.size());
        _exit(1);
    }
    _exit(0);
}

constexpr const char* scenarioVariable = "VELL_FULL_DISK_SCENARIO";

// Runs this test again in a new process of the test program (one thread, as a namespace
// needs), which plays the scenario; its findings come back on its standard error.
std::pair<int, std::string> runScenarioInChild() {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return {-1, "no pipe"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string filter =
        "--gtest_filter=FullDisk.SavesFailInTheStoresWordsAndDeletionsStillFreeSpace";
    std::string program = fs::read_symlink("/proc/self/exe").string();
    char* const arguments[] = {program.data(), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<std::string> variables;
    for (char** at = environ; *at != nullptr; ++at)
        variables.emplace_back(*at);
    variables.push_back(std::string(scenarioVariable) + "=1");
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(output[0]);
    if (spawned != 0)
        return {-1, "cannot start the test program again"};
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return {-1, text};
    return {WEXITSTATUS(status), text};
}

TEST(FullDisk, SavesFailInTheStoresWordsAndDeletionsStillFreeSpace) {
    if (std::getenv(scenarioVariable) != nullptr) {
        fullDiskScenario(); // never returns
    }
    const auto [status, findings] = runScenarioInChild();
    if (status == noSmallDisk) {
        GTEST_SKIP() << "this system allows no user and mount namespaces for a small disk";
    }
    EXPECT_EQ(status, 0) << findings;
}

} // namespace
} // namespace vell::storage
