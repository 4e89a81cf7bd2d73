#pragma once

// A private session bus for a test: its own dbus-daemon, and a service thread that answers for
// the accessibility bus and the file manager as the desktop's would. The test talks to the bus
// through the backends under test; the service stops when asked over the bus itself.

#include "VellCore/testing/TemporaryFolder.hpp"

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vell::platform::testing {

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        const std::string config = (folder_.path() / "bus.conf").string();
        std::ofstream(config)
            << "<busconfig><type>session</type><listen>unix:path="
            << (folder_.path() / "bus").string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow user=\"*\"/><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
               "</policy></busconfig>";
        int pipeFDs[2];
        if (::pipe(pipeFDs) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFDs[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFDs[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string configArgument = "--config-file=" + config;
        std::vector<char*> argv = {
            const_cast<char*>("dbus-daemon"), const_cast<char*>(configArgument.c_str()),
            const_cast<char*>("--nofork"), const_cast<char*>("--print-address=1"), nullptr};
        const int spawned =
            posix_spawnp(&daemon_, "dbus-daemon", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFDs[1]);
        if (spawned != 0) {
            ::close(pipeFDs[0]);
            throw std::runtime_error("dbus-daemon could not start");
        }
        // The daemon prints its address once it listens: reading blocks until then.
        char c = 0;
        while (::read(pipeFDs[0], &c, 1) == 1 && c != '\n') {
            address_ += c;
        }
        ::close(pipeFDs[0]);
        service_ = std::thread([this] { serve(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return serving_; });
    }

    ~PrivateSessionBus() {
        sd_bus* bus = nullptr;
        if (sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address_.c_str()) >= 0 &&
            sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0) {
            sd_bus_call_method(bus, "org.freedesktop.FileManager1", "/quit", "test.Quit", "Quit",
                               nullptr, nullptr, "");
        }
        sd_bus_flush_close_unref(bus);
        service_.join();
        ::kill(daemon_, SIGTERM);
        int status = 0;
        ::waitpid(daemon_, &status, 0);
    }

    const std::string& address() const { return address_; }
    bool accessibilityEnabled() {
        std::lock_guard lock(mutex_);
        return enabled_ != 0;
    }
    std::vector<std::string> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    static int showFolders(sd_bus_message* message, void* self, sd_bus_error*) {
        auto* bus = static_cast<PrivateSessionBus*>(self);
        char** uris = nullptr;
        const char* startup = nullptr;
        if (sd_bus_message_read_strv(message, &uris) < 0 ||
            sd_bus_message_read(message, "s", &startup) < 0) {
            return -EINVAL;
        }
        {
            std::lock_guard lock(bus->mutex_);
            for (char** uri = uris; uri && *uri; ++uri) {
                bus->shown_.push_back(*uri);
                free(*uri);
            }
        }
        free(uris);
        return sd_bus_reply_method_return(message, "");
    }
    static int quit(sd_bus_message* message, void* self, sd_bus_error*) {
        static_cast<PrivateSessionBus*>(self)->quitting_ = true;
        return sd_bus_reply_method_return(message, "");
    }
    static int getEnabled(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                          void* self, sd_bus_error*) {
        auto* bus = static_cast<PrivateSessionBus*>(self);
        std::lock_guard lock(bus->mutex_);
        return sd_bus_message_append(reply, "b", bus->enabled_);
    }
    static int setEnabled(sd_bus*, const char*, const char*, const char*, sd_bus_message* value,
                          void* self, sd_bus_error*) {
        auto* bus = static_cast<PrivateSessionBus*>(self);
        int enabled = 0;
        const int read = sd_bus_message_read(value, "b", &enabled);
        std::lock_guard lock(bus->mutex_);
        bus->enabled_ = enabled;
        return read;
    }

    void serve() {
        static const sd_bus_vtable status[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_WRITABLE_PROPERTY("IsEnabled", "b", getEnabled, setEnabled, 0, 0),
            SD_BUS_VTABLE_END};
        static const sd_bus_vtable fileManager[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("ShowFolders", "ass", "", showFolders, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("ShowItems", "ass", "", showFolders, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END};
        static const sd_bus_vtable control[] = {
            SD_BUS_VTABLE_START(0), SD_BUS_METHOD("Quit", "", "", quit, 0), SD_BUS_VTABLE_END};
        sd_bus* bus = nullptr;
        sd_bus_new(&bus);
        sd_bus_set_address(bus, address_.c_str());
        sd_bus_set_bus_client(bus, 1);
        sd_bus_start(bus);
        sd_bus_add_object_vtable(bus, nullptr, "/org/a11y/bus", "org.a11y.Status", status, this);
        sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/FileManager1",
                                 "org.freedesktop.FileManager1", fileManager, this);
        sd_bus_add_object_vtable(bus, nullptr, "/quit", "test.Quit", control, this);
        sd_bus_request_name(bus, "org.a11y.Bus", 0);
        sd_bus_request_name(bus, "org.freedesktop.FileManager1", 0);
        {
            std::lock_guard lock(mutex_);
            serving_ = true;
        }
        ready_.notify_all();
        while (!quitting_) {
            const int processed = sd_bus_process(bus, nullptr);
            if (processed < 0) {
                break;
            }
            if (processed == 0) {
                sd_bus_wait(bus, UINT64_MAX);
            }
        }
        sd_bus_flush_close_unref(bus);
    }

    vell::testing::TemporaryFolder folder_;
    pid_t daemon_ = 0;
    std::string address_;
    std::thread service_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool serving_ = false;
    bool quitting_ = false; // the service thread's own
    int enabled_ = 0;
    std::vector<std::string> shown_;
};

} // namespace vell::platform::testing
