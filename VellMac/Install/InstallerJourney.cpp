#include "VellMac/Install/InstallerJourney.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <sys/xattr.h>

namespace vell::InstallerJourney {

namespace {
constexpr std::size_t uuidLength = 36;

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

std::optional<UUID> fromAttribute(std::string_view bytes) {
    if (bytes.size() != uuidLength) {
        return std::nullopt;
    }
    // A canonical UUID is plain ASCII, so a byte outside it fails the comparison below.
    const auto uuid = UUID::parse(bytes);
    if (!uuid || !equalIgnoringCase(uuid->uuidString(), bytes)) {
        return std::nullopt;
    }
    return uuid;
}

std::optional<UUID> read(const std::filesystem::path& file) {
    const std::string name(attributeName);
    const ssize_t size = ::getxattr(file.c_str(), name.c_str(), nullptr, 0);
    if (size != static_cast<ssize_t>(uuidLength)) {
        return std::nullopt;
    }
    std::array<char, uuidLength> buffer{};
    const ssize_t got = ::getxattr(file.c_str(), name.c_str(), buffer.data(), buffer.size());
    if (got != static_cast<ssize_t>(uuidLength)) {
        return std::nullopt;
    }
    return fromAttribute(std::string_view(buffer.data(), buffer.size()));
}

} // namespace vell::InstallerJourney
