#pragma once
// The applications a user can give a writing style of their own, keyed by their normalized
// identifier (the desktop file ID here) and blind to this application's own bundles; and the
// destination application of a dictation. Every call asks the directory afresh. Main thread.

#include "VellPlatform/Applications/ApplicationDirectory.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell::design {

struct ApplicationPresentation {
    std::string bundleIdentifier;
    std::string displayName;
    // A theme icon name or an icon path; empty when unknown.
    std::string icon;
    const std::string& id() const { return bundleIdentifier; }
};

struct ApplicationIdentity {
    std::string bundleIdentifier;
    friend bool operator==(const ApplicationIdentity&, const ApplicationIdentity&) = default;
};

class ApplicationCatalog {
public:
    explicit ApplicationCatalog(const platform::ApplicationDirectory& directory,
                                std::string locale = "en_US")
        : directory_(directory), locale_(std::move(locale)) {}
    // The applications shown in menus, one per normalized identifier (the later entry wins),
    // sorted by name case-insensitively, then by identifier in file-browser order.
    std::vector<ApplicationPresentation> applications() const;
    // A stored rule's application: from the directory when installed, else the stored values
    // (identifier lower-cased, no icon).
    ApplicationPresentation presentation(const std::string& bundleIdentifier,
                                         const std::string& fallbackDisplayName) const;
    // A chosen entry: nothing for this application's own or one without an identifier.
    std::optional<ApplicationPresentation> chosen(const platform::InstalledApplication& app) const;

private:
    const platform::ApplicationDirectory& directory_;
    std::string locale_;
};

class ApplicationIdentifying {
public:
    virtual ~ApplicationIdentifying() = default;
    virtual std::optional<ApplicationIdentity> frontmostExternalApplication() = 0;
};

// Answers from whatever reports the frontmost application's identifier (the window layer).
// This application in front means no external destination.
class WorkspaceApplicationIdentifier final : public ApplicationIdentifying {
public:
    explicit WorkspaceApplicationIdentifier(std::function<std::optional<std::string>()> frontmost)
        : frontmost_(std::move(frontmost)) {}
    std::optional<ApplicationIdentity> frontmostExternalApplication() override;

private:
    std::function<std::optional<std::string>()> frontmost_;
};

} // namespace vell::design
