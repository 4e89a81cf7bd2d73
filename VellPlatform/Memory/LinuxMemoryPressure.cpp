#include "VellPlatform/Memory/MemoryPressure.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace vell::platform {
namespace {

std::optional<std::uint64_t> meminfoKibibytes(std::string_view meminfo, std::string_view label) {
    std::size_t start = 0;
    while (start < meminfo.size()) {
        std::size_t end = meminfo.find('\n', start);
        if (end == std::string_view::npos) {
            end = meminfo.size();
        }
        std::string_view line = meminfo.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(label) || line.size() <= label.size() || line[label.size()] != ':') {
            continue;
        }
        line.remove_prefix(label.size() + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        std::uint64_t value = 0;
        const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (error != std::errc() || rest == line.data()) {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// One watch: a thread that waits for the kernel's pressure events, or samples meminfo.
class LinuxSource final : public MemoryPressureSource {
public:
    LinuxSource(LinuxMemoryPressureOptions options,
                std::function<void(MemoryPressureLevel)> handler)
        : options_(std::move(options)), handler_(std::move(handler)) {
        wake_.fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }
    ~LinuxSource() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
        if (wake_.fd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(wake_.fd, &one, sizeof one);
        }
        thread_.join();
    }

private:
    void run() {
        if (!watchPressureFile()) {
            sampleMeminfo();
        }
    }

    // False when the kernel offers no pressure events here.
    bool watchPressureFile() {
        FileDescriptor pressure;
        pressure.fd = ::open(options_.pressureFile.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (pressure.fd < 0 || wake_.fd < 0) {
            return false;
        }
        const std::string trigger = "some " + std::to_string(options_.stallMicroseconds) + " " +
                                    std::to_string(options_.windowMicroseconds);
        if (::write(pressure.fd, trigger.c_str(), trigger.size() + 1) < 0) {
            return false;
        }
        while (true) {
            pollfd fds[2] = {{pressure.fd, POLLPRI, 0}, {wake_.fd, POLLIN, 0}};
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            if (fds[1].revents != 0) {
                return true; // stopping
            }
            if (fds[0].revents & POLLPRI) {
                handler_(MemoryPressureLevel::warning);
            } else if (fds[0].revents != 0) {
                // Not a pressure file after all (or the trigger was dropped).
                return false;
            }
        }
    }

    void sampleMeminfo() {
        bool underPressure = false;
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            lock.unlock();
            const auto level = meminfoPressure(readText(options_.meminfoFile), options_);
            if (level && !underPressure) {
                handler_(*level);
            }
            underPressure = level.has_value();
            lock.lock();
            stopped_.wait_for(lock, std::chrono::duration<double>(options_.fallbackPeriodSeconds),
                              [this] { return stopping_; });
        }
    }

    LinuxMemoryPressureOptions options_;
    std::function<void(MemoryPressureLevel)> handler_;
    FileDescriptor wake_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::thread thread_;
};

class LinuxMonitor final : public MemoryPressureMonitor {
public:
    explicit LinuxMonitor(LinuxMemoryPressureOptions options) : options_(std::move(options)) {}
    std::unique_ptr<MemoryPressureSource>
    start(std::function<void(MemoryPressureLevel)> handler) override {
        return std::make_unique<LinuxSource>(options_, std::move(handler));
    }

private:
    LinuxMemoryPressureOptions options_;
};

} // namespace

std::optional<MemoryPressureLevel> meminfoPressure(std::string_view meminfo,
                                                   const LinuxMemoryPressureOptions& options) {
    const auto total = meminfoKibibytes(meminfo, "MemTotal");
    const auto available = meminfoKibibytes(meminfo, "MemAvailable");
    if (!total || !available || *total == 0) {
        return std::nullopt;
    }
    const double share = static_cast<double>(*available) / static_cast<double>(*total);
    if (share < options.criticalAvailableShare) {
        return MemoryPressureLevel::critical;
    }
    if (share < options.warningAvailableShare) {
        return MemoryPressureLevel::warning;
    }
    return std::nullopt;
}

std::unique_ptr<MemoryPressureMonitor>
makeLinuxMemoryPressureMonitor(LinuxMemoryPressureOptions options) {
    return std::make_unique<LinuxMonitor>(std::move(options));
}

} // namespace vell::platform
