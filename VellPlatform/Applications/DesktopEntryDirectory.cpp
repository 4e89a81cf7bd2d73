#include "VellPlatform/Applications/ApplicationDirectory.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace vell::platform {

namespace fs = std::filesystem;

namespace {
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The escapes of the desktop entry format: \s \n \t \r \\.
std::string unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            out += next == 's'   ? ' '
                   : next == 'n' ? '\n'
                   : next == 't' ? '\t'
                   : next == 'r' ? '\r'
                                 : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

// "de_DE.UTF-8@euro" → the candidates de_DE@euro, de_DE, de@euro, de in the format's order.
std::vector<std::string> localeCandidates(std::string_view locale) {
    std::string lang(locale), country, modifier;
    if (auto at = lang.find('@'); at != std::string::npos) {
        modifier = lang.substr(at);
        lang.erase(at);
    }
    if (auto dot = lang.find('.'); dot != std::string::npos) {
        lang.erase(dot);
    }
    if (auto underscore = lang.find('_'); underscore != std::string::npos) {
        country = lang.substr(underscore);
        lang.erase(underscore);
    }
    std::vector<std::string> out;
    if (lang.empty() || lang == "C" || lang == "POSIX") {
        return out;
    }
    if (!country.empty() && !modifier.empty()) {
        out.push_back(lang + country + modifier);
    }
    if (!country.empty()) {
        out.push_back(lang + country);
    }
    if (!modifier.empty()) {
        out.push_back(lang + modifier);
    }
    out.push_back(lang);
    return out;
}

bool isTrue(const std::map<std::string, std::string>& keys, const char* key) {
    auto it = keys.find(key);
    return it != keys.end() && it->second == "true";
}

class DesktopEntryDirectory final : public ApplicationDirectory {
public:
    DesktopEntryDirectory(std::vector<std::string> folders, std::string locale)
        : folders_(std::move(folders)), locale_(std::move(locale)) {}

    std::vector<InstalledApplication> installedApplications() const override {
        std::vector<InstalledApplication> result;
        std::set<std::string> seen;
        for (const auto& folder : folders_) {
            std::error_code error;
            fs::recursive_directory_iterator it(folder, error), end;
            for (; !error && it != end; it.increment(error)) {
                if (!it->is_regular_file(error) || it->path().extension() != ".desktop") {
                    continue;
                }
                std::string id = it->path().lexically_relative(folder).string();
                id.erase(id.size() - std::string(".desktop").size());
                for (char& c : id) {
                    c = c == '/' ? '-' : c;
                }
                // An earlier folder's entry hides a later one, also a Hidden one.
                if (!seen.insert(id).second) {
                    continue;
                }
                if (auto app = read(it->path(), id)) {
                    result.push_back(std::move(*app));
                }
            }
        }
        return result;
    }

    std::optional<InstalledApplication> application(std::string_view identifier) const override {
        for (const auto& app : installedApplications()) {
            if (app.identifier == identifier) {
                return app;
            }
        }
        return std::nullopt;
    }

private:
    std::optional<InstalledApplication> read(const fs::path& file, std::string id) const {
        std::ifstream in(file);
        if (!in) {
            return std::nullopt;
        }
        std::ostringstream text;
        text << in.rdbuf();
        return parseDesktopEntry(text.str(), std::move(id), file.string(), locale_);
    }

    std::vector<std::string> folders_;
    std::string locale_;
};
} // namespace

std::optional<InstalledApplication> parseDesktopEntry(std::string_view text, std::string identifier,
                                                      std::string path, std::string_view locale) {
    std::map<std::string, std::string> keys;
    bool inEntry = false;
    std::istringstream lines{std::string(text)};
    for (std::string raw; std::getline(lines, raw);) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inEntry || equals == std::string_view::npos) {
            continue;
        }
        // The first of a repeated key counts.
        keys.emplace(std::string(trim(line.substr(0, equals))),
                     unescape(trim(line.substr(equals + 1))));
    }
    auto type = keys.find("Type");
    if (type == keys.end() || type->second != "Application" || isTrue(keys, "Hidden")) {
        return std::nullopt;
    }
    std::string name;
    for (const auto& candidate : localeCandidates(locale)) {
        if (auto it = keys.find("Name[" + candidate + "]"); it != keys.end()) {
            name = it->second;
            break;
        }
    }
    if (name.empty()) {
        auto it = keys.find("Name");
        if (it == keys.end() || it->second.empty()) {
            return std::nullopt;
        }
        name = it->second;
    }
    InstalledApplication app;
    app.identifier = std::move(identifier);
    app.name = std::move(name);
    if (auto icon = keys.find("Icon"); icon != keys.end()) {
        app.icon = icon->second;
    }
    app.path = std::move(path);
    app.isDisplayed = !isTrue(keys, "NoDisplay");
    return app;
}

std::vector<std::string> applicationFolders() {
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/') {
        folders.push_back(std::string(dataHome) + "/applications");
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folders.push_back(std::string(home) + "/.local/share/applications");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    std::istringstream parts(dirs);
    for (std::string dir; std::getline(parts, dir, ':');) {
        // Relative entries are ignored, as the base-directory rules ask.
        if (!dir.empty() && dir.front() == '/') {
            folders.push_back(dir + "/applications");
        }
    }
    return folders;
}

std::unique_ptr<ApplicationDirectory> makeDesktopEntryDirectory(std::vector<std::string> folders,
                                                                std::string locale) {
    if (locale.empty()) {
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (const char* value = std::getenv(variable); value && *value) {
                locale = value;
                break;
            }
        }
    }
    return std::make_unique<DesktopEntryDirectory>(std::move(folders), std::move(locale));
}

} // namespace vell::platform
