// VellMCP: the helper program agent applications start as a local Model Context Protocol server
// on standard input and output. Hands over to the installed copy when asked, finds its files,
// and serves until the agent application closes the connection. Any failure to get there ends
// the process with one fixed line on standard error and status 1; standard output carries
// protocol messages only.

#include "VellMCP/HelperLocations.hpp"
#include "VellMCPServer/Runtime/VellMCPRuntime.hpp"

#include <csignal>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace vell::mcp {

struct VellMCPEntryPoint {
    static int main(int argc, char** argv) {
        // A closed output must fail the write, not end the process unannounced.
        std::signal(SIGPIPE, SIG_IGN);
        try {
            const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
            InstalledHelperLauncher::runIfRequested(arguments);
            const HelperIdentity identity;
            const Locations locations(arguments);
            const std::string version = helperVersion(shortVersion(), buildNumber());
            VellMCPRuntime::run(locations.databaseURL, locations.accessMarkerURL, version,
                                [identity] { return identity.isCurrent(); });
            return 0;
        } catch (...) {
            static constexpr char line[] = "Vell One MCP could not start.\n";
            [[maybe_unused]] const auto written = ::write(2, line, sizeof line - 1);
            return 1;
        }
    }

    static std::optional<std::string> shortVersion() {
#ifdef VELL_MCP_VERSION
        return std::string(VELL_MCP_VERSION);
#else
        return std::nullopt;
#endif
    }
    static std::optional<std::string> buildNumber() {
#ifdef VELL_MCP_BUILD
        return std::string(VELL_MCP_BUILD);
#else
        return std::nullopt;
#endif
    }
};

} // namespace vell::mcp

int main(int argc, char** argv) {
    return vell::mcp::VellMCPEntryPoint::main(argc, argv);
}
