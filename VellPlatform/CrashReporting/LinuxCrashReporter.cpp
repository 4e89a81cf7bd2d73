#include "VellPlatform/CrashReporting/LinuxCrashReporter.hpp"

#include "VellPlatform/CrashReporting/CrashReportEventJSON.hpp"
#include "VellPlatform/CrashReporting/FatalSignalRecorder.hpp"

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

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

} // namespace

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
            std::transform(id.begin(), id.end(), id.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            event.eventID = id;
        }
        if (event.timestamp == 0) {
            event.timestamp =
                std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                    .count();
        }
        event.release = options->releaseName;
        if (options->distribution)
            event.dist = options->distribution;
        if (options->environment)
            event.environment = options->environment;
        event.sdk = CrashReportEvent::SDK{
            std::string(crashReporterName), std::string(crashReporterVersion), {}};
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
            const int fd =
                ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0) {
                return;
            }
            const std::string body = crashReportEventJSON(*passed).dump();
            const bool complete =
                ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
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
        for (fs::directory_iterator it(eventsFolder(), error), end; !error && it != end;
             it.increment(error)) {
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
        for (fs::directory_iterator it(crashesFolder(), error), end; !error && it != end;
             it.increment(error)) {
            if (it->path().extension() == ".crash") {
                records.push_back(it->path());
            }
        }
        std::sort(records.begin(), records.end());
        for (const fs::path& record : records) {
            if (auto event = crashEventFromRecord(readFile(record))) {
                storeLocked(std::move(*event));
            }
            fs::remove(record, error);
        }
    }
};

void LinuxCrashReporter::installAlternateSignalStack() {
    platform::installAlternateSignalStack();
}

std::shared_ptr<LinuxCrashReporter> LinuxCrashReporter::shared() {
    static const std::shared_ptr<LinuxCrashReporter> reporter =
        std::make_shared<LinuxCrashReporter>();
    return reporter;
}

LinuxCrashReporter::LinuxCrashReporter() : state_(std::make_shared<State>()) {}

LinuxCrashReporter::~LinuxCrashReporter() {
    close();
}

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
            installFatalSignalHandlers(state_->crashesFolder());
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
    uninstallFatalSignalHandlers();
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
