#pragma once

// Small stand-ins for system tools: shell scripts a test writes into its own folder.

#include "VellCore/testing/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <string>

namespace vell::testing {

class FakeTools {
public:
    // Writes an executable script `name` whose body (after "#!/bin/sh") is `body`.
    std::string write(const std::string& name, const std::string& body) {
        const auto path = folder_.path() / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }
    std::string missing() const { return (folder_.path() / "no-such-tool").string(); }
    const std::filesystem::path& folder() const { return folder_.path(); }

private:
    TemporaryFolder folder_;
};

} // namespace vell::testing
