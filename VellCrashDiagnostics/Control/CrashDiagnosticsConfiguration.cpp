#include "VellCrashDiagnostics/Control/CrashDiagnosticsConfiguration.hpp"

#include <algorithm>
#include <cctype>

namespace vell {
namespace {

// Only a text with at least one character counts; white space is not trimmed.
const std::string* nonEmptyText(const BuildInfo& info, const std::string& key) {
    const auto found = info.find(key);
    if (found == info.end()) {
        return nullptr;
    }
    const auto* text = std::get_if<std::string>(&found->second);
    return text && !text->empty() ? text : nullptr;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

bool CrashDiagnosticsConfiguration::isValidEndpoint(std::string_view endpoint,
                                                    std::string_view domainSuffix) {
    constexpr std::string_view scheme = "https://";
    if (!endpoint.starts_with(scheme)) {
        return false;
    }
    std::string_view rest = endpoint.substr(scheme.size());
    if (rest.find_first_of("?#") != std::string_view::npos) {
        return false;
    }
    const std::size_t pathStart = rest.find('/');
    const std::string_view authority = rest.substr(0, pathStart);
    const std::string_view path =
        pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);

    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        return false;
    }
    const std::string_view userInfo = authority.substr(0, at);
    const std::string_view hostPort = authority.substr(at + 1);
    if (userInfo.empty() || userInfo.find(':') != std::string_view::npos ||
        userInfo.find('@') != std::string_view::npos) {
        return false; // no user name, or a password
    }
    if (hostPort.empty() || hostPort.find(':') != std::string_view::npos) {
        return false; // no host, or a port
    }
    const std::string host = lowered(hostPort);
    const std::string suffix = lowered(domainSuffix);
    if (suffix.empty() || !host.ends_with(suffix)) {
        return false;
    }
    // Exactly "/" and a project number.
    if (path.size() < 2 || path[0] != '/') {
        return false;
    }
    const std::string_view number = path.substr(1);
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<CrashDiagnosticsConfiguration>
CrashDiagnosticsConfiguration::resolve(const std::optional<BuildInfo>& info, bool debugBuild,
                                       std::string_view domainSuffix) {
    if (debugBuild || !info || info->empty()) {
        return std::nullopt;
    }
    const std::string* identifier = nonEmptyText(*info, "CFBundleIdentifier");
    const std::string* environment = nonEmptyText(*info, "VellCrashDiagnosticsEnvironment");
    const std::string* version = nonEmptyText(*info, "CFBundleShortVersionString");
    const std::string* build = nonEmptyText(*info, "CFBundleVersion");
    const std::string* endpoint = nonEmptyText(*info, "VellCrashReportEndpoint");
    if (!identifier || *identifier != bundleIdentifier || !environment ||
        *environment != "production" || !version || !build || !endpoint ||
        !isValidEndpoint(*endpoint, domainSuffix)) {
        return std::nullopt;
    }
    return CrashDiagnosticsConfiguration{
        *endpoint, std::string(bundleIdentifier) + "@" + *version + "+" + *build, false};
}

} // namespace vell
