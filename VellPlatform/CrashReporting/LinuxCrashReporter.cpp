#include "VellPlatform/CrashReporting/LinuxCrashReporter.hpp"

#include "VellCore/Foundation/UUID.hpp"

#include <nlohmann/json.hpp>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

namespace vell::platform {
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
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
        for (const char* p = digits(static_cast<unsigned long long>(::getpid()), 10, buffer); *p; ++p) {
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
            writeNumber(fd, static_cast<unsigned long long>(static_cast<unsigned>(info ? info->si_code : 0)));
            writeText(fd, "\naddress ");
            writeNumber(fd, reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16);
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
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

void installHandlers(const fs::path& folder) {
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
    LinuxCrashReporter::installAlternateSignalStack();
    for (int signal : fatalSignals) {
        struct sigaction action{};
        action.sa_sigaction = &handleFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, &previousActions[signal]);
    }
    handlersInstalled = 1;
}

void uninstallHandlers() {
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
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    default: return "signal";
    }
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// A crash record as the handler wrote it, as a fatal event; nullopt when it is unreadable.
std::optional<CrashReportEvent> crashEvent(const std::string& record) {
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
            if (permissions.size() == 4 && permissions[2] == 'x' && !file.empty() && file[0] == '/') {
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
    exception.mechanism = CrashReportEvent::Mechanism{"signal", std::nullopt, std::nullopt, std::nullopt};
    exception.stackTrace = trace;
    event.exceptions = std::vector<CrashReportEvent::Exception>{exception};
    event.debugImages = images;
    return event;
}

nlohmann::json toJSON(const CrashReportEvent::StackTrace& trace) {
    nlohmann::json frames = nlohmann::json::array();
    for (const auto& frame : trace.frames) {
        nlohmann::json f = nlohmann::json::object();
        if (frame.function) f["function"] = *frame.function;
        if (frame.instructionAddress) f["instruction_addr"] = *frame.instructionAddress;
        if (frame.fileName) f["filename"] = *frame.fileName;
        if (frame.contextLine) f["context_line"] = *frame.contextLine;
        if (!frame.preContext.empty()) f["pre_context"] = frame.preContext;
        if (!frame.postContext.empty()) f["post_context"] = frame.postContext;
        if (frame.variables) f["vars"] = *frame.variables;
        if (frame.module) f["module"] = *frame.module;
        if (frame.package) f["package"] = *frame.package;
        frames.push_back(f);
    }
    return {{"frames", frames}, {"registers", trace.registers}};
}

nlohmann::json toJSON(const CrashReportEvent::Value& value) {
    return std::visit([](const auto& v) { return nlohmann::json(v); }, value);
}

const char* levelName(CrashReportEvent::Level level) {
    switch (level) {
    case CrashReportEvent::Level::debug: return "debug";
    case CrashReportEvent::Level::info: return "info";
    case CrashReportEvent::Level::warning: return "warning";
    case CrashReportEvent::Level::error: return "error";
    case CrashReportEvent::Level::fatal: return "fatal";
    }
    return "error";
}

} // namespace

// The stored and uploaded form of an event: absent parts are left out.
nlohmann::json crashReportEventJSON(const CrashReportEvent& event) {
    nlohmann::json j = {{"event_id", event.eventID},
                        {"level", levelName(event.level)},
                        {"timestamp", event.timestamp}};
    auto put = [&j](const char* key, const auto& optional) {
        if (optional) j[key] = *optional;
    };
    put("user", event.user);
    put("request", event.request);
    put("tags", event.tags);
    put("server_name", event.serverName);
    put("environment", event.environment);
    put("transaction", event.transaction);
    put("modules", event.modules);
    put("fingerprint", event.fingerprint);
    put("breadcrumbs", event.breadcrumbs);
    put("message", event.message);
    put("error", event.error);
    put("logger", event.logger);
    put("dist", event.dist);
    put("type", event.type);
    put("start_timestamp", event.startTimestamp);
    put("release", event.release);
    if (event.extra) {
        for (const auto& [key, value] : *event.extra) j["extra"][key] = toJSON(value);
    }
    if (event.sdk) {
        j["sdk"] = {{"name", event.sdk->name}, {"version", event.sdk->version},
                    {"settings", event.sdk->settings}};
    }
    if (event.contexts) {
        j["contexts"] = nlohmann::json::object();
        for (const auto& [name, context] : *event.contexts) {
            nlohmann::json c = nlohmann::json::object();
            for (const auto& [key, value] : context) c[key] = toJSON(value);
            j["contexts"][name] = c;
        }
    }
    if (event.exceptions) {
        j["exception"] = nlohmann::json::array();
        for (const auto& e : *event.exceptions) {
            nlohmann::json x = {{"type", e.type}};
            if (e.value) x["value"] = *e.value;
            if (e.module) x["module"] = *e.module;
            if (e.mechanism) {
                x["mechanism"] = {{"type", e.mechanism->type}};
                if (e.mechanism->description) x["mechanism"]["description"] = *e.mechanism->description;
                if (e.mechanism->data) x["mechanism"]["data"] = *e.mechanism->data;
                if (e.mechanism->helpLink) x["mechanism"]["help_link"] = *e.mechanism->helpLink;
            }
            if (e.stackTrace) x["stacktrace"] = toJSON(*e.stackTrace);
            j["exception"].push_back(x);
        }
    }
    if (event.threads) {
        j["threads"] = nlohmann::json::array();
        for (const auto& t : *event.threads) {
            nlohmann::json x = {{"id", t.threadID}};
            if (t.name) x["name"] = *t.name;
            if (t.stackTrace) x["stacktrace"] = toJSON(*t.stackTrace);
            j["threads"].push_back(x);
        }
    }
    if (event.stackTrace) j["stacktrace"] = toJSON(*event.stackTrace);
    if (event.debugImages) {
        j["debug_meta"]["images"] = nlohmann::json::array();
        for (const auto& image : *event.debugImages) {
            nlohmann::json x = nlohmann::json::object();
            if (image.codeFile) x["code_file"] = *image.codeFile;
            if (image.debugID) x["debug_id"] = *image.debugID;
            if (image.imageAddress) x["image_addr"] = *image.imageAddress;
            j["debug_meta"]["images"].push_back(x);
        }
    }
    return j;
}

std::optional<CrashReportEndpoint> CrashReportEndpoint::parse(const std::string& dsn) {
    const std::size_t schemeEnd = dsn.find("://");
    if (schemeEnd == std::string::npos) {
        return std::nullopt;
    }
    CrashReportEndpoint endpoint;
    endpoint.scheme = dsn.substr(0, schemeEnd);
    std::string rest = dsn.substr(schemeEnd + 3);
    const std::size_t at = rest.find('@');
    const std::size_t slash = rest.find('/');
    if (at == std::string::npos || slash == std::string::npos || at > slash) {
        return std::nullopt;
    }
    endpoint.publicKey = rest.substr(0, at);
    endpoint.hostAndPort = rest.substr(at + 1, slash - at - 1);
    endpoint.project = rest.substr(slash + 1);
    if ((endpoint.scheme != "https" && endpoint.scheme != "http") || endpoint.publicKey.empty() ||
        endpoint.hostAndPort.empty() || endpoint.project.empty() ||
        endpoint.project.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return endpoint;
}

std::string CrashReportEndpoint::uploadURL() const {
    return scheme + "://" + hostAndPort + "/api/" + project + "/events";
}

// ---------------------------------------------------------------------------------------------

struct LinuxCrashReporter::State : std::enable_shared_from_this<LinuxCrashReporter::State> {
    std::mutex mutex;
    std::condition_variable uploadsIdle;
    std::shared_ptr<CrashReportingOptions> options;
    std::set<fs::path> inFlight;

    fs::path eventsFolder() const { return options->cacheDirectoryPath / "events"; }
    fs::path crashesFolder() const { return options->cacheDirectoryPath / "crashes"; }

    void fillIn(CrashReportEvent& event) const {
        if (event.eventID.empty()) {
            std::string id = UUID::random().uuidString();
            std::erase(id, '-');
            std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
            event.eventID = id;
        }
        if (event.timestamp == 0) {
            event.timestamp = std::chrono::duration<double>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        }
        event.release = options->releaseName;
        if (options->distribution) event.dist = options->distribution;
        if (options->environment) event.environment = options->environment;
        event.sdk = CrashReportEvent::SDK{std::string(crashReporterName),
                                          std::string(crashReporterVersion), {}};
        if (!event.contexts) {
            event.contexts.emplace();
        }
        utsname system{};
        if (::uname(&system) == 0) {
            (*event.contexts)["os"] = {{"name", std::string("Linux")},
                                       {"version", std::string(system.release)},
                                       {"kernel_version", std::string(system.version)}};
            (*event.contexts)["device"] = {{"arch", std::string(system.machine)},
                                           {"name", std::string(system.nodename)}};
        }
    }

    // Stores `event` when the hook lets it through. Under the lock.
    void storeLocked(CrashReportEvent event) {
        if (!options || !options->enabled || !options->beforeSend) {
            return;
        }
        fillIn(event);
        std::optional<CrashReportEvent> passed = options->beforeSend(std::move(event));
        if (!passed) {
            return;
        }
        std::error_code error;
        fs::create_directories(eventsFolder(), error);
        fs::permissions(options->cacheDirectoryPath, fs::perms::owner_all, error);
        const std::string name = std::to_string(static_cast<long long>(passed->timestamp * 1000)) +
                                 "-" + passed->eventID + ".json";
        const fs::path path = eventsFolder() / name;
        const fs::path temporary = path.string() + ".tmp";
        {
            const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0) {
                return;
            }
            const std::string body = crashReportEventJSON(*passed).dump();
            const bool complete = ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
            const bool synced = ::fsync(fd) == 0;
            ::close(fd);
            if (!complete || !synced || ::rename(temporary.c_str(), path.c_str()) != 0) {
                ::unlink(temporary.c_str());
                return;
            }
        }
        trimLocked();
    }

    std::vector<fs::path> pendingLocked() const {
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::directory_iterator it(eventsFolder(), error), end; !error && it != end; it.increment(error)) {
            if (it->path().extension() == ".json" && it->is_regular_file(error)) {
                files.push_back(it->path());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    void trimLocked() {
        std::vector<fs::path> files = pendingLocked();
        const std::size_t limit = static_cast<std::size_t>(std::max(options->maxCacheItems, 0));
        for (std::size_t i = 0; files.size() > limit && i < files.size() - limit; ++i) {
            std::error_code error;
            fs::remove(files[i], error);
        }
    }

    struct Upload {
        fs::path file;
        NetworkRequest request;
    };
    struct Uploads {
        std::shared_ptr<NetworkSession> session;
        std::vector<Upload> uploads;
    };

    // The files to send now, marked as in flight. Under the lock.
    Uploads prepareUploadsLocked() {
        Uploads out;
        if (!options || !options->enabled || !options->networkSession) {
            return out;
        }
        const auto endpoint = CrashReportEndpoint::parse(options->dsn);
        if (!endpoint) {
            return out;
        }
        out.session = options->networkSession;
        for (const fs::path& file : pendingLocked()) {
            if (inFlight.contains(file)) {
                continue;
            }
            NetworkRequest request;
            request.url = endpoint->uploadURL();
            request.headers = {{"Content-Type", "application/json"},
                               {"X-Vell-Report-Key", endpoint->publicKey}};
            request.body = readFile(file);
            inFlight.insert(file);
            out.uploads.push_back(Upload{file, std::move(request)});
        }
        return out;
    }

    // Outside the lock: a session may complete a task at once (a retired one does).
    void send(Uploads uploads) {
        for (Upload& upload : uploads.uploads) {
            std::weak_ptr<State> weak = shared_from_this();
            const fs::path file = upload.file;
            auto task = uploads.session->dataTask(
                std::move(upload.request),
                [weak, file](const std::optional<NetworkResponse>& response,
                             const std::optional<NetworkError>&) {
                    auto self = weak.lock();
                    if (!self) {
                        return;
                    }
                    std::lock_guard lock(self->mutex);
                    if (response && response->status >= 200 && response->status < 300) {
                        std::error_code error;
                        fs::remove(file, error);
                    }
                    self->inFlight.erase(file);
                    self->uploadsIdle.notify_all();
                });
            task->resume();
        }
    }

    // Crash records of earlier processes become events; the records are removed either way.
    void collectCrashesLocked() {
        std::error_code error;
        std::vector<fs::path> records;
        for (fs::directory_iterator it(crashesFolder(), error), end; !error && it != end; it.increment(error)) {
            if (it->path().extension() == ".crash") {
                records.push_back(it->path());
            }
        }
        std::sort(records.begin(), records.end());
        for (const fs::path& record : records) {
            if (auto event = crashEvent(readFile(record))) {
                storeLocked(std::move(*event));
            }
            fs::remove(record, error);
        }
    }
};

void LinuxCrashReporter::installAlternateSignalStack() {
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

std::shared_ptr<LinuxCrashReporter> LinuxCrashReporter::shared() {
    static const std::shared_ptr<LinuxCrashReporter> reporter = std::make_shared<LinuxCrashReporter>();
    return reporter;
}

LinuxCrashReporter::LinuxCrashReporter() : state_(std::make_shared<State>()) {}

LinuxCrashReporter::~LinuxCrashReporter() { close(); }

bool LinuxCrashReporter::isStarted() const {
    std::lock_guard lock(state_->mutex);
    return state_->options != nullptr;
}

void LinuxCrashReporter::start(std::shared_ptr<CrashReportingOptions> options) {
    State::Uploads uploads;
    {
        std::lock_guard lock(state_->mutex);
        if (!options || state_->options) {
            return;
        }
        state_->options = std::move(options);
        std::error_code error;
        fs::create_directories(state_->crashesFolder(), error);
        fs::permissions(state_->options->cacheDirectoryPath, fs::perms::owner_all, error);
        if (state_->options->enableCrashHandler) {
            installHandlers(state_->crashesFolder());
        }
        state_->collectCrashesLocked();
        uploads = state_->prepareUploadsLocked();
    }
    state_->send(std::move(uploads));
}

void LinuxCrashReporter::close() {
    std::lock_guard lock(state_->mutex);
    if (!state_->options) {
        return;
    }
    uninstallHandlers();
    state_->options.reset();
}

void LinuxCrashReporter::capture(CrashReportEvent event) {
    State::Uploads uploads;
    {
        std::lock_guard lock(state_->mutex);
        state_->storeLocked(std::move(event));
        uploads = state_->prepareUploadsLocked();
    }
    state_->send(std::move(uploads));
}

void LinuxCrashReporter::waitForUploads() {
    std::unique_lock lock(state_->mutex);
    state_->uploadsIdle.wait(lock, [this] { return state_->inFlight.empty(); });
}

} // namespace vell::platform
