#include "VellMac/Settings/AppResources.hpp"

#include "VellMac/Settings/SettingsChoices.hpp"

#include <system_error>

namespace vell {

std::string_view title(AppAppearance appearance) {
    switch (appearance) {
    case AppAppearance::system:
        return "System";
    case AppAppearance::light:
        return "Light";
    case AppAppearance::dark:
        return "Dark";
    }
    return {};
}

std::string_view title(AppTheme theme) {
    return theme == AppTheme::classic ? "Classic" : "Orb";
}

namespace AppResources {
namespace {

namespace fs = std::filesystem;

bool isFolder(const fs::path& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

} // namespace

std::optional<fs::path> resolve(const fs::path& start) {
    const fs::path inResources = start / "Resources" / bundleFolderName;
    if (isFolder(inResources)) {
        return inResources;
    }
    if (start.extension() == ".app") {
        return std::nullopt;
    }
    for (const fs::path& candidate :
         {start / bundleFolderName, start.parent_path() / bundleFolderName}) {
        if (isFolder(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> locate(const fs::path& codeFolder, const fs::path& mainFolder) {
    if (auto found = resolve(codeFolder)) {
        return found;
    }
    return resolve(mainFolder);
}

const std::optional<fs::path>& bundle() {
    static const std::optional<fs::path> found = [] {
        std::error_code error;
        const fs::path program = fs::read_symlink("/proc/self/exe", error);
        if (error) {
            return std::optional<fs::path>();
        }
        const fs::path folder = program.parent_path();
        return locate(folder, folder.parent_path());
    }();
    return found;
}

} // namespace AppResources
} // namespace vell
