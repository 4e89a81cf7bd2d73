#include "VellPlatform/CrashReporting/FatalSignalRecorder.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sstream>
#include <vector>

namespace vell::platform {
namespace fs = std::filesystem;

// The crash handler. Everything it touches is prepared before it is installed: the folder path
// as a plain character array, the alternate stack, and backtrace() (whose first call may load a
// library). Inside the handler only open, write, read, close, getpid, clock_gettime, sigaction
// and raise run.
namespace {

constexpr std::array<int, 6> fatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

char crashFolder[PATH_MAX];
struct sigaction previousActions[NSIG];
volatile sig_atomic_t handlersInstalled = 0;

void writeText(int fd, const char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Decimal or hexadecimal digits of `value` into `buffer` (at least 24 bytes).
const char* digits(unsigned long long value, int base, char* buffer) {
    char* end = buffer + 23;
    *end = '\0';
    char* p = end;
    do {
        *--p = "0123456789abcdef"[value % static_cast<unsigned>(base)];
        value /= static_cast<unsigned>(base);
    } while (value != 0);
    return p;
}

void writeNumber(int fd, unsigned long long value, int base = 10) {
    char buffer[24];
    if (base == 16) {
        writeText(fd, "0x");
    }
    writeText(fd, digits(value, base, buffer));
}

// Copies the executable mappings' lines of /proc/self/maps.
void writeMappings(int fd) {
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) {
        return;
    }
    char buffer[4096];
    ssize_t n = 0;
    std::size_t total = 0;
    while ((n = ::read(maps, buffer, sizeof buffer)) > 0 && total < (1u << 20)) {
        ssize_t written = 0;
        while (written < n) {
            const ssize_t w = ::write(fd, buffer + written, static_cast<std::size_t>(n - written));
            if (w <= 0) {
                break;
            }
            written += w;
        }
        total += static_cast<std::size_t>(n);
    }
    ::close(maps);
}

void handleFatalSignal(int signal, siginfo_t* info, void*) {
    char path[PATH_MAX + 64];
    char buffer[24];
    std::size_t length = std::strlen(crashFolder);
    if (length > 0 && length + 48 < sizeof path) {
        std::memcpy(path, crashFolder, length);
        const char* prefix = "/crash-";
        std::memcpy(path + length, prefix, 7);
        length += 7;
        for (const char* p = digits(static_cast<unsigned long long>(::getpid()), 10, buffer); *p;
             ++p) {
            path[length++] = *p;
        }
        path[length++] = '-';
        for (const char* p = digits(static_cast<unsigned long long>(signal), 10, buffer); *p; ++p) {
            path[length++] = *p;
        }
        std::memcpy(path + length, ".crash", 7);
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            writeText(fd, "signal ");
            writeNumber(fd, static_cast<unsigned long long>(signal));
            writeText(fd, "\ncode ");
            writeNumber(fd, static_cast<unsigned long long>(
                                static_cast<unsigned>(info ? info->si_code : 0)));
            writeText(fd, "\naddress ");
            writeNumber(fd, reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr),
                        16);
            writeText(fd, "\ntime ");
            writeNumber(fd, static_cast<unsigned long long>(now.tv_sec));
            writeText(fd, "\nframes");
            void* frames[64];
            const int count = ::backtrace(frames, 64);
            for (int i = 0; i < count; ++i) {
                writeText(fd, " ");
                writeNumber(fd, reinterpret_cast<unsigned long long>(frames[i]), 16);
            }
            writeText(fd, "\nmaps\n");
            writeMappings(fd);
            ::close(fd);
        }
    }
    // Let the signal end the process as it would have without us.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

void installHandlersImpl(const fs::path& folder) {
    const std::string text = folder.string();
    if (text.size() + 1 > sizeof crashFolder) {
        return;
    }
    std::memcpy(crashFolder, text.c_str(), text.size() + 1);
    void* warm[1];
    ::backtrace(warm, 1);
    if (handlersInstalled) {
        return;
    }
    installAlternateSignalStack();
    for (int signal : fatalSignals) {
        struct sigaction action {};
        action.sa_sigaction = &handleFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, &previousActions[signal]);
    }
    handlersInstalled = 1;
}

void uninstallHandlersImpl() {
    if (!handlersInstalled) {
        return;
    }
    for (int signal : fatalSignals) {
        ::sigaction(signal, &previousActions[signal], nullptr);
    }
    handlersInstalled = 0;
    crashFolder[0] = '\0';
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    default:
        return "signal";
    }
}

// A crash record as the handler wrote it, as a fatal event; nullopt when it is unreadable.
std::optional<CrashReportEvent> parseRecord(const std::string& record) {
    std::istringstream in(record);
    std::string line;
    int signal = 0;
    std::uint64_t address = 0;
    double time = 0;
    CrashReportEvent::StackTrace trace;
    std::vector<CrashReportEvent::DebugImage> images;
    bool inMaps = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (inMaps) {
            std::string range, permissions, offset, device, inode, file;
            fields >> range >> permissions >> offset >> device >> inode >> file;
            if (permissions.size() == 4 && permissions[2] == 'x' && !file.empty() &&
                file[0] == '/') {
                CrashReportEvent::DebugImage image;
                image.codeFile = file;
                image.imageAddress = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
                images.push_back(image);
            }
            continue;
        }
        std::string key;
        fields >> key;
        if (key == "signal") {
            fields >> signal;
        } else if (key == "address") {
            std::string hex;
            fields >> hex;
            address = std::stoull(hex, nullptr, 16);
        } else if (key == "time") {
            fields >> time;
        } else if (key == "frames") {
            for (std::string hex; fields >> hex;) {
                CrashReportEvent::Frame frame;
                frame.instructionAddress = std::stoull(hex, nullptr, 16);
                trace.frames.push_back(frame);
            }
        } else if (key == "maps") {
            inMaps = true;
        }
    }
    if (signal <= 0) {
        return std::nullopt;
    }
    // Outermost frame first, as the service reads them.
    std::reverse(trace.frames.begin(), trace.frames.end());
    CrashReportEvent event;
    event.level = CrashReportEvent::Level::fatal;
    event.timestamp = time;
    CrashReportEvent::Exception exception;
    exception.type = signalName(signal);
    exception.value = "Fatal signal at 0x" + [&] {
        std::ostringstream hex;
        hex << std::hex << address;
        return hex.str();
    }();
    exception.mechanism =
        CrashReportEvent::Mechanism{"signal", std::nullopt, std::nullopt, std::nullopt};
    exception.stackTrace = trace;
    event.exceptions = std::vector<CrashReportEvent::Exception>{exception};
    event.debugImages = images;
    return event;
}

} // namespace

void installAlternateSignalStack() {
    // Kept for the thread's life: the kernel may switch to it at any moment until then.
    thread_local std::vector<char> stackMemory;
    if (!stackMemory.empty()) {
        return;
    }
    stackMemory.assign(std::max<std::size_t>(SIGSTKSZ, 64 * 1024), 0);
    stack_t stack{};
    stack.ss_sp = stackMemory.data();
    stack.ss_size = stackMemory.size();
    ::sigaltstack(&stack, nullptr);
}

void installFatalSignalHandlers(const fs::path& folder) {
    installHandlersImpl(folder);
}

void uninstallFatalSignalHandlers() {
    uninstallHandlersImpl();
}

std::optional<CrashReportEvent> crashEventFromRecord(const std::string& record) {
    return parseRecord(record);
}

} // namespace vell::platform
