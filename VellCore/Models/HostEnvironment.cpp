#include "VellCore/Models/HostEnvironment.hpp"

#include <fstream>
#include <map>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace vell {

namespace {

// One value of an os-release file: quotes removed, backslash escapes resolved.
std::string unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;
        }
        result += value[i];
    }
    return result;
}

std::map<std::string, std::string, std::less<>> osReleaseFields(std::string_view text) {
    std::map<std::string, std::string, std::less<>> fields;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string::npos) {
            continue;
        }
        fields[line.substr(0, equals)] = unquoted(std::string_view(line).substr(equals + 1));
    }
    return fields;
}

std::string readOSRelease() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream file(path);
        if (file) {
            std::ostringstream text;
            text << file.rdbuf();
            return text.str();
        }
    }
    return {};
}

std::int64_t sysconfValue(int name) {
    const long value = sysconf(name);
    return value > 0 ? value : 0;
}

} // namespace

std::optional<std::string> osVersionFromOSRelease(std::string_view text) {
    const auto fields = osReleaseFields(text);
    if (const auto pretty = fields.find("PRETTY_NAME");
        pretty != fields.end() && !pretty->second.empty()) {
        return pretty->second;
    }
    const auto name = fields.find("NAME");
    const auto version = fields.find("VERSION_ID");
    if (name == fields.end() || name->second.empty()) {
        return std::nullopt;
    }
    if (version == fields.end() || version->second.empty()) {
        return name->second;
    }
    return name->second + " " + version->second;
}

HostEnvironment HostEnvironment::current() {
    HostEnvironment host;
    host.osVersion = osVersionFromOSRelease(readOSRelease()).value_or("Linux");
    utsname names{};
    if (uname(&names) == 0) {
        host.osBuild = std::string(names.release) + " " + names.version;
        host.processorFamily = names.machine;
    }
    if (host.osBuild.empty()) {
        host.osBuild = host.osVersion;
    }
    host.physicalMemoryBytes = sysconfValue(_SC_PHYS_PAGES) * sysconfValue(_SC_PAGE_SIZE);
    host.processorCount = sysconfValue(_SC_NPROCESSORS_ONLN);
    return host;
}

HostEnvironment::RuntimeFacts HostEnvironment::runtime(ModelRuntimeKind kind) const {
    switch (kind) {
    case ModelRuntimeKind::mlx:
        // Our own tensor runtime: plain CPU code with no processor or system minimum.
        return {std::nullopt, false, "CPU"};
    case ModelRuntimeKind::coreML:
        if (loadsCompiledModelBundles) {
            return {std::nullopt, true, "Neural Engine"};
        }
        return {"This model is a compiled model bundle that cannot run on this system.", true,
                "Unavailable"};
    }
    return {std::nullopt, false, "CPU"};
}

std::optional<ModelStoreError> platformFailure(const ModelManifest& manifest,
                                               const HostEnvironment& host) {
    const HostEnvironment::RuntimeFacts facts = host.runtime(manifest.resolvedRuntimeKind());
    if (facts.unavailableReason) {
        return ModelStoreError(
            ModelStoreError::ModelUnsupported{manifest.modelID, *facts.unavailableReason});
    }
    if (!facts.appliesPlatformRequirements) {
        return std::nullopt;
    }
    if (manifest.requiredArchitecture == ModelArchitecture::appleSilicon && !host.isAppleSilicon) {
        return ModelStoreError(ModelStoreError::UnsupportedArchitecture{});
    }
    if (manifest.minimumMacOSMajorVersion &&
        host.macOSMajorVersion < *manifest.minimumMacOSMajorVersion) {
        return ModelStoreError(ModelStoreError::UnsupportedOS{*manifest.minimumMacOSMajorVersion,
                                                              host.macOSMajorVersion});
    }
    return std::nullopt;
}

} // namespace vell
