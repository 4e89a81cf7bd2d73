#pragma once
// Installed applications the test lists by hand.

#include "VellPlatform/Applications/ApplicationDirectory.hpp"

namespace vell::platform::testing {

class FakeApplicationDirectory final : public ApplicationDirectory {
public:
    std::vector<InstalledApplication> applications;

    std::vector<InstalledApplication> installedApplications() const override {
        return applications;
    }
    std::optional<InstalledApplication> application(std::string_view identifier) const override {
        for (const auto& app : applications) {
            if (app.identifier == identifier) {
                return app;
            }
        }
        return std::nullopt;
    }
};

} // namespace vell::platform::testing
