#pragma once
// The applications installed for the user, as the desktop lists them: one desktop entry per
// application under the applications folders of $XDG_DATA_HOME and $XDG_DATA_DIRS. Any thread;
// every call reads the folders afresh.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell::platform {

struct InstalledApplication {
    // The desktop file ID ("org.gnome.TextEditor"): the application's identifier here.
    std::string identifier;
    // The entry's name in the user's language, else its plain name.
    std::string name;
    // A theme icon name or an absolute icon path; empty without one.
    std::string icon;
    // The desktop entry's file.
    std::string path;
    // False for entries the desktop keeps out of menus (NoDisplay).
    bool isDisplayed = true;
    friend bool operator==(const InstalledApplication&, const InstalledApplication&) = default;
};

class ApplicationDirectory {
public:
    virtual ~ApplicationDirectory() = default;
    // Every application entry, each identifier once (the first folder that has it wins).
    virtual std::vector<InstalledApplication> installedApplications() const = 0;
    virtual std::optional<InstalledApplication> application(std::string_view identifier) const = 0;
};

// One "[Desktop Entry]" group read: nothing for an entry that is not an application, is Hidden,
// or has no name. `locale` is the messages locale ("de_DE.UTF-8@euro" works).
std::optional<InstalledApplication> parseDesktopEntry(std::string_view text, std::string identifier,
                                                      std::string path, std::string_view locale);

// The applications folders in precedence order: $XDG_DATA_HOME (or ~/.local/share), then each
// of $XDG_DATA_DIRS (or /usr/local/share:/usr/share), each with "/applications".
std::vector<std::string> applicationFolders();

std::unique_ptr<ApplicationDirectory>
makeDesktopEntryDirectory(std::vector<std::string> folders = applicationFolders(),
                          std::string locale = {});

} // namespace vell::platform
