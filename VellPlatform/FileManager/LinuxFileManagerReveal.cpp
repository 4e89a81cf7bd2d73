#include "VellPlatform/DesktopPermissions/SessionBus.hpp"
#include "VellPlatform/FileManager/FileManagerReveal.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <vector>

extern char** environ;

namespace vell::platform {
namespace {

namespace fs = std::filesystem;

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

class LinuxFileManagerReveal final : public FileManagerReveal {
public:
    explicit LinuxFileManagerReveal(LinuxFileManagerRevealOptions options)
        : options_(std::move(options)) {}

    bool showFolder(const fs::path& folder) override {
        return callService("ShowFolders", folder) || runOpener(folder);
    }
    bool showItem(const fs::path& item) override {
        return callService("ShowItems", item) || runOpener(item.parent_path());
    }

private:
    bool callService(const char* method, const fs::path& path) {
        const auto bus = detail::openSessionBus(options_.busAddress);
        if (!bus) {
            return false;
        }
        const std::string uri = fileURI(path);
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const int result = sd_bus_call_method(
            bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", method, &error, &reply, "ass", 1, uri.c_str(), "");
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        return result >= 0;
    }

    // The opener gets the path as one argument: no shell sees it.
    bool runOpener(const fs::path& folder) {
        if (options_.opener.empty()) {
            return false;
        }
        const std::string program = options_.opener.string();
        // Absolute, so the opener never reads the path as an option.
        const std::string argument = fs::absolute(folder).lexically_normal().string();
        std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                                   const_cast<char*>(argument.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            return false;
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) {
            return false;
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    LinuxFileManagerRevealOptions options_;
};

} // namespace

std::string fileURI(const fs::path& path) {
    std::string uri = "file://";
    for (const char c : fs::absolute(path).lexically_normal().string()) {
        const auto byte = static_cast<unsigned char>(c);
        if (unreserved(byte)) {
            uri += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            uri += escaped;
        }
    }
    return uri;
}

std::unique_ptr<FileManagerReveal>
makeLinuxFileManagerReveal(LinuxFileManagerRevealOptions options) {
    return std::make_unique<LinuxFileManagerReveal>(std::move(options));
}

} // namespace vell::platform
