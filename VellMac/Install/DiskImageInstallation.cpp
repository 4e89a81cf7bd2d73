#include "VellMac/Install/DiskImageInstallation.hpp"

#include <exception>

namespace vell::install {

namespace fs = std::filesystem;

namespace {

bool isInside(const fs::path& path, const fs::path& folder) {
    if (folder.empty()) {
        return false;
    }
    const fs::path p = path.lexically_normal();
    const fs::path f = folder.lexically_normal();
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) { // a trailing separator
            continue;
        }
        if (pi == p.end() || *pi != *fi) {
            return false;
        }
    }
    return true;
}

// XDG_DOWNLOAD_DIR="$HOME/Downloads" from the user-dirs file; only "$HOME/..." or absolute.
std::optional<fs::path> userDirsDownloads(std::string_view text, const fs::path& home) {
    static constexpr std::string_view key = "XDG_DOWNLOAD_DIR=";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.substr(0, key.size()) != key) {
            continue;
        }
        line.remove_prefix(key.size());
        if (line.size() < 2 || line.front() != '"' || line.back() != '"') {
            return std::nullopt;
        }
        line = line.substr(1, line.size() - 2);
        if (line.substr(0, 5) == "$HOME") {
            return home / std::string(line.substr(line.size() > 5 && line[5] == '/' ? 6 : 5));
        }
        return line.empty() || line.front() != '/' ? std::nullopt
                                                   : std::optional<fs::path>(std::string(line));
    }
    return std::nullopt;
}

} // namespace

LaunchPlace launchPlaceFromEnvironment(const EnvironmentReader& environment,
                                       const InstallFileSystem& files) {
    LaunchPlace place;
    if (auto image = environment("APPIMAGE"); image && !image->empty()) {
        place.appImage = fs::path(*image);
    }
    place.temporaryFolders = {"/tmp", "/var/tmp"};
    if (auto tmp = environment("TMPDIR"); tmp && !tmp->empty() && tmp->front() == '/') {
        place.temporaryFolders.emplace_back(*tmp);
    }
    const auto home = environment("HOME");
    if (!home || home->empty()) {
        return place;
    }
    fs::path config = fs::path(*home) / ".config";
    if (auto xdg = environment("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
        config = *xdg;
    }
    if (auto text = files.readText(config / "user-dirs.dirs")) {
        place.downloadsFolder = userDirsDownloads(*text, *home);
    }
    if (!place.downloadsFolder) {
        place.downloadsFolder = fs::path(*home) / "Downloads";
    }
    return place;
}

std::optional<fs::path> installationSource(const LaunchPlace& place, const InstallFileSystem& files,
                                           const InstallLocations& locations) {
    if (!place.appImage || files.kind(*place.appImage) != FileKind::regular) {
        return std::nullopt;
    }
    const fs::path& image = *place.appImage;
    if (image.lexically_normal() == locations.program().lexically_normal()) {
        return std::nullopt;
    }
    bool transient = files.isOnReadOnlyVolume(image);
    for (const auto& folder : place.temporaryFolders) {
        transient = transient || isInside(image, folder);
    }
    if (place.downloadsFolder) {
        transient = transient || isInside(image, *place.downloadsFolder);
    }
    return transient ? std::optional<fs::path>(image) : std::nullopt;
}

InstallationFlow::InstallationFlow(InstallFileSystem& files, InstallationDialogs& dialogs,
                                   InstallationSystem system, InstallLocations locations,
                                   fs::path source, BuildVersion running, std::string name)
    : files_(files), dialogs_(dialogs), system_(std::move(system)),
      locations_(std::move(locations)), installation_(files, locations_),
      source_(std::move(source)), running_(std::move(running)), name_(std::move(name)) {}

std::string InstallationFlow::offerTitle() const {
    return "Move " + name_ + " to Applications?";
}
std::string InstallationFlow::offerDetail() const {
    return name_ + " is running from a download or a temporary folder. Move it to Applications "
                   "to keep it installed and use Open at Login. Setup will start after the move.";
}
std::string InstallationFlow::installedTitle() const {
    return name_ + " is already installed";
}
std::string InstallationFlow::installedDetail() {
    return "The same or a newer version is in Applications. Open your installed copy to "
           "continue.";
}
std::string InstallationFlow::manualTitle() const {
    return "Install " + name_ + " in Applications";
}
std::string InstallationFlow::moveFailedDetail() const {
    return "The move or launch could not be completed. Copy " + name_ +
           " into the folder that opens, make it executable, then open it from there.";
}
std::string InstallationFlow::replaceDetail() const {
    return "An app named " + name_ +
           " is already in Applications. To install this version, quit the existing app, "
           "replace it with " +
           name_ +
           " from your download, and open it again. Your notes and settings stay in "
           "place.";
}
std::string InstallationFlow::openFailedDetail() const {
    return name_ + " is in Applications, but could not be opened. Open it from Applications to "
                   "continue.";
}

void InstallationFlow::run() {
    if (files_.kind(locations_.program())) {
        offerExistingInstallation();
        return;
    }
    if (!dialogs_.ask(offerTitle(), offerDetail(), "Move to Applications")) {
        return;
    }
    try {
        openInstalled(installation_.copy(source_, name_, running_));
    } catch (const std::exception&) {
        showManualInstallation(moveFailedDetail());
    }
}

void InstallationFlow::offerExistingInstallation() {
    const auto entry = files_.readText(locations_.desktopEntry());
    const auto installed = entry ? versionFromDesktopEntry(*entry) : std::nullopt;
    if (!installed || !installedCopyIsCurrent(*installed, running_)) {
        showManualInstallation(replaceDetail());
        return;
    }
    try {
        installation_.validateInstalled(locations_.program());
    } catch (const std::exception&) {
        showManualInstallation(replaceDetail());
        return;
    }
    if (!dialogs_.ask(installedTitle(), installedDetail(), "Open Installed App")) {
        return;
    }
    try {
        openInstalled(locations_.program());
    } catch (const std::exception&) {
        showManualInstallation(openFailedDetail());
    }
}

void InstallationFlow::openInstalled(const fs::path& program) {
    installation_.validateInstalled(program);
    if (system_.activateRunningCopy && system_.activateRunningCopy(program)) {
        return;
    }
    if (!system_.startDetached) {
        throw std::runtime_error("The installed copy cannot be started.");
    }
    system_.startDetached(relaunchCommand(system_.pid, program));
}

void InstallationFlow::showManualInstallation(const std::string& detail) {
    if (dialogs_.ask(manualTitle(), detail, "Open Applications") && system_.openFolder) {
        system_.openFolder(locations_.programFolder);
    }
}

} // namespace vell::install
