#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellPlatform/LaunchAtLogin/LoginItem.hpp"

#include <gtest/gtest.h>

namespace vell::platform {
namespace {

namespace fs = std::filesystem;

TEST(XDGAutostartLoginItemTest, enablingWritesTheEntryAndDisablingRemovesIt) {
    vell::testing::TemporaryFolder folder;
    const fs::path entry = folder.path() / "config/autostart/vell-one.desktop";
    XDGAutostartLoginItem item(entry, "/opt/Vell One/bin/vell-one");
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    item.setEnabled(true);
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    EXPECT_NE(
        files::readWholeFile(entry).find("Exec=\"/opt/Vell One/bin/vell-one\" --login-item\n"),
        std::string::npos);
    item.setEnabled(false);
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(fs::exists(entry));
    item.setEnabled(false); // already gone: still fine
}

TEST(XDGAutostartLoginItemTest, entriesDisabledByOtherToolsReadAsNotRegistered) {
    const struct {
        const char* text;
        LoginItemStatus status;
    } cases[] = {
        {"[Desktop Entry]\nExec=vell-one\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\nHidden=true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled = false\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\n[Other]\nHidden=true\n", LoginItemStatus::enabled},
    };
    for (const auto& c : cases) {
        vell::testing::TemporaryFolder folder;
        files::writeAtomically(folder.path() / "e.desktop", c.text);
        EXPECT_EQ(XDGAutostartLoginItem(folder.path() / "e.desktop", "/x").status(), c.status)
            << c.text;
    }
}

TEST(XDGAutostartLoginItemTest, programPathsAreQuotedForTheExecKey) {
    EXPECT_NE(XDGAutostartLoginItem::entryText("/a \"b\"/$c\\d")
                  .find("Exec=\"/a \\\\\"b\\\\\"/\\\\$c\\\\\\\\d\" --login-item"),
              std::string::npos);
}

TEST(XDGAutostartLoginItemTest, aFailedChangeSaysWhy) {
    vell::testing::TemporaryFolder folder;
    files::writeAtomically(folder.path() / "autostart", "a file where the folder belongs");
    XDGAutostartLoginItem item(folder.path() / "autostart/vell-one.desktop", "/x");
    try {
        item.setEnabled(true);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Vell One could not be added", 0), 0u);
    }
}

TEST(XDGAutostartLoginItemTest, defaultLocation) {
    EXPECT_EQ(defaultAutostartEntry([](const char* name) -> std::optional<std::string> {
                  return std::string_view(name) == "HOME" ? std::optional<std::string>("/home/u")
                                                          : std::nullopt;
              }),
              "/home/u/.config/autostart/vell-one.desktop");
}

} // namespace
} // namespace vell::platform
