#include "VellDesign/Applications/ApplicationCatalog.hpp"

#include "VellCore/Dictation/ApplicationBundleIdentifier.hpp"
#include "VellCore/Text/Collation.hpp"

#include <algorithm>
#include <cctype>
#include <map>

namespace vell::design {

namespace {
ApplicationPresentation present(const platform::InstalledApplication& app, std::string id) {
    return {std::move(id), app.name, app.icon};
}
} // namespace

std::vector<ApplicationPresentation> ApplicationCatalog::applications() const {
    std::map<std::string, ApplicationPresentation> byIdentifier;
    for (const auto& app : directory_.installedApplications()) {
        if (!app.isDisplayed) {
            continue;
        }
        auto id = ApplicationBundleIdentifier::normalized(app.identifier);
        if (!id || ApplicationBundleIdentifier::isVell(*id)) {
            continue;
        }
        byIdentifier.insert_or_assign(*id, present(app, *id));
    }
    std::vector<ApplicationPresentation> result;
    for (auto& [id, presentation] : byIdentifier) {
        result.push_back(std::move(presentation));
    }
    const text::Locale locale(locale_);
    std::stable_sort(result.begin(), result.end(), [&](const auto& a, const auto& b) {
        const auto byName =
            text::localizedCaseInsensitiveCompare(a.displayName, b.displayName, locale);
        if (byName != 0) {
            return byName < 0;
        }
        return text::localizedStandardCompare(a.bundleIdentifier, b.bundleIdentifier, locale) < 0;
    });
    return result;
}

ApplicationPresentation
ApplicationCatalog::presentation(const std::string& bundleIdentifier,
                                 const std::string& fallbackDisplayName) const {
    if (auto id = ApplicationBundleIdentifier::normalized(bundleIdentifier)) {
        for (const auto& app : directory_.installedApplications()) {
            if (ApplicationBundleIdentifier::normalized(app.identifier) == id) {
                return present(app, *id);
            }
        }
    }
    std::string lowered = bundleIdentifier;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return {lowered, fallbackDisplayName, {}};
}

std::optional<ApplicationPresentation>
ApplicationCatalog::chosen(const platform::InstalledApplication& app) const {
    auto id = ApplicationBundleIdentifier::normalized(app.identifier);
    if (!id || ApplicationBundleIdentifier::isVell(*id)) {
        return std::nullopt;
    }
    return present(app, *id);
}

std::optional<ApplicationIdentity> WorkspaceApplicationIdentifier::frontmostExternalApplication() {
    auto id = ApplicationBundleIdentifier::normalized(frontmost_());
    if (!id || ApplicationBundleIdentifier::isVell(*id)) {
        return std::nullopt;
    }
    return ApplicationIdentity{*id};
}

} // namespace vell::design
