// The installer journey identifier read from the packaged file's extended attribute.

#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellMac/Install/InstallerJourney.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/xattr.h>

namespace vell {
namespace {

constexpr std::string_view canonical = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

TEST(InstallerJourney, onlyTheHyphenatedFormInEitherCase) {
    const struct {
        std::string bytes;
        bool reads;
    } cases[] = {
        {std::string(canonical), true},
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", true},
        {"E621E1F8C36C495A93FC0C247A3E6E5F", false},     // 32 digits without hyphens
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5G", false}, // 36 characters, not a UUID
        {"{E621E1F8-C36C-495A-93FC-0C247A3E6E}", false},
        {std::string(canonical) + "\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InstallerJourney::fromAttribute(c.bytes).has_value(), c.reads) << c.bytes;
    }
    EXPECT_EQ(InstallerJourney::fromAttribute("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"),
              UUID::parse(canonical));
}

TEST(InstallerJourney, readsTheAttributeOfARealFile) {
    vell::testing::TemporaryFolder folder;
    const auto file = folder.path() / "Vell_One.AppImage";
    files::writeAtomically(file, "x");
    EXPECT_EQ(InstallerJourney::read(file), std::nullopt); // no attribute
    const std::string name(InstallerJourney::attributeName);
    if (::setxattr(file.c_str(), name.c_str(), canonical.data(), canonical.size(), 0) != 0) {
        GTEST_SKIP() << "this file system keeps no user attributes (errno " << errno << ")";
    }
    EXPECT_EQ(InstallerJourney::read(file), UUID::parse(canonical));
    EXPECT_EQ(InstallerJourney::read(folder.path() / "missing"), std::nullopt);
}

} // namespace
} // namespace vell
