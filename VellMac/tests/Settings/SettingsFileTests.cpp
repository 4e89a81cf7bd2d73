// The settings file on disk: kinds survive a reopening, the file is private and replaced whole,
// a damaged file is set aside, and a write that cannot happen is reported.

#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/JSONFileSettingsStore.hpp"
#include "VellPlatform/testing/Logging/FakePlatformLog.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vell {
namespace {

namespace fs = std::filesystem;

// 2026-12-17 22:05:01 UTC.
const Date damageTime = Date::fromUnixTime(1797545101);

struct FileFixture {
    testing::TemporaryFolder folder;
    fs::path file = folder.path() / "config" / "Vell One" / "settings.json";
    std::shared_ptr<platform::testing::FakePlatformLog> log =
        std::make_shared<platform::testing::FakePlatformLog>();
    JSONFileSettingsStore open() {
        return JSONFileSettingsStore(file, log, [] { return damageTime; });
    }
};

TEST(SettingsFileTest, everyKindSurvivesReopening) {
    FileFixture f;
    const std::map<std::string, SettingsValue> values = {
        {"flag", true},
        {"count", std::int64_t{-42}},
        {"ratio", 0.25},
        {"whole", 3.0}, // a real that happens to be whole stays a real
        {"name", std::string("Grüße \u201cquoted\u201d")},
        {"blob", Bytes{0, 1, 254, 255}},
        {"when", Date(123456.5)},
    };
    {
        auto store = f.open();
        for (const auto& [key, value] : values) {
            store.set(key, value);
        }
        store.set("gone", std::string("soon"));
        store.remove("gone");
    }
    auto reopened = f.open();
    for (const auto& [key, value] : values) {
        EXPECT_EQ(reopened.object(key), value) << key;
    }
    EXPECT_FALSE(reopened.object("gone"));
    EXPECT_TRUE(f.log->entries().empty());
    EXPECT_EQ(settingsStoredInteger(reopened, "whole"), 3);
    EXPECT_FALSE(settingsText(reopened, "count"));

    struct stat info {};
    ASSERT_EQ(::stat(f.file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(f.file.parent_path())) {
        left.push_back(entry.path().filename());
    }
    EXPECT_EQ(left, std::vector<fs::path>{"settings.json"}); // no temporary left behind
}

TEST(SettingsFileTest, aDamagedFileIsSetAsideAndTheDefaultsApply) {
    const char* damaged[] = {
        "{not json",
        "[1, 2]",
        R"({"other": {}})",
        R"({"values": {"a": {"bool": 1}}})",
        R"({"values": {"a": {"text": "x", "bool": true}}})",
        R"({"values": {"a": {"colour": "red"}}})",
        R"({"values": {"a": {"data": "@@@"}}})",
        R"({"values": {"a": {"integer": 18446744073709551615}}})",
        "",
    };
    for (const char* contents : damaged) {
        FileFixture f;
        fs::create_directories(f.file.parent_path());
        files::writeAtomically(f.file, contents);
        auto store = f.open();
        EXPECT_FALSE(store.object("a")) << contents;
        const fs::path aside = f.file.string() + ".damaged-20261217T220501Z";
        EXPECT_EQ(store.setAsideFile(), aside) << contents;
        EXPECT_EQ(files::readWholeFile(aside), contents);
        EXPECT_FALSE(fs::exists(f.file));
        ASSERT_EQ(f.log->entries().size(), 1u) << contents;
        EXPECT_EQ(f.log->entries()[0].level, platform::PlatformLogLevel::error);
        // The next write starts a fresh file.
        store.set("a", true);
        EXPECT_EQ(f.open().object("a"), SettingsValue(true));
    }
}

TEST(SettingsFileTest, aMissingFileIsAFirstLaunch) {
    FileFixture f;
    auto store = f.open();
    EXPECT_FALSE(store.object("anything"));
    EXPECT_TRUE(store.setAsideFile().empty());
    EXPECT_TRUE(f.log->entries().empty());
}

TEST(SettingsFileTest, aWriteThatCannotHappenThrowsAndKeepsTheValueInMemory) {
    FileFixture f;
    // The folder cannot be made: a file stands where it should be.
    fs::create_directories(f.file.parent_path().parent_path());
    files::writeAtomically(f.file.parent_path(), "in the way");
    auto store = f.open();
    EXPECT_THROW(store.set("flag", true), SettingsWriteError);
    EXPECT_EQ(store.object("flag"), SettingsValue(true));
    ASSERT_FALSE(f.log->entries().empty());
    EXPECT_NE(f.log->entries().back().message.find("could not be saved"), std::string::npos);
    EXPECT_THROW(store.set("ratio", std::numeric_limits<double>::infinity()), SettingsWriteError);
    EXPECT_FALSE(store.object("ratio"));
}

TEST(SettingsFileTest, defaultLocation) {
    struct Case {
        std::optional<std::string> configHome, home;
        fs::path expected;
    };
    const Case cases[] = {
        {"/x/config", "/home/u", "/x/config/Vell One/settings.json"},
        {"relative", "/home/u", "/home/u/.config/Vell One/settings.json"},
        {std::nullopt, "/home/u", "/home/u/.config/Vell One/settings.json"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto file = defaultSettingsFile([&](const char* name) {
            return std::string_view(name) == "XDG_CONFIG_HOME" ? c.configHome : c.home;
        });
        EXPECT_EQ(file, c.expected);
    }
}

} // namespace
} // namespace vell

namespace vell {
namespace {

// An old release's settings file on disk, read by the settings and rewritten in today's form.
TEST(SettingsFileTest, anOldSettingsFileIsMigratedOnDisk) {
    FileFixture f;
    std::filesystem::create_directories(f.file.parent_path());
    files::writeAtomically(f.file, R"({"values": {
        "selectedASR": {"text": "vell.parakeet-eou-120m-320ms"},
        "transcriptionLanguage": {"text": "German"},
        "selectedLanguage": {"text": "German"},
        "completedOnboarding": {"bool": true},
        "dictionaryStrength": {"integer": 250},
        "meetingHotkey": {"text": "control-option-m"}
    }})");
    {
        auto store = f.open();
        AppSettings settings(store);
        EXPECT_EQ(settings.selectedASRModelID.get(), "vell.parakeet-tdt-0.6b-v2");
        EXPECT_EQ(settings.dictionaryStrength.get().value(), 100);
        settings.showHUD = false;
    }
    auto reopened = f.open();
    EXPECT_EQ(reopened.object("selectedASR"),
              SettingsValue(std::string("vell.parakeet-tdt-0.6b-v2")));
    EXPECT_EQ(reopened.object("transcriptionLanguage"), SettingsValue(std::string("English")));
    EXPECT_EQ(reopened.object("selectedDiarization"), SettingsValue(std::string("off")));
    EXPECT_FALSE(reopened.object("selectedLanguage"));
    EXPECT_EQ(reopened.object("dictionaryStrength"), SettingsValue(std::int64_t{250}));
    EXPECT_FALSE(reopened.object("meetingShortcut"));
    EXPECT_EQ(reopened.object("migratedMeetingShortcutToFunctionM"), SettingsValue(true));
    EXPECT_EQ(reopened.object("showHUD"), SettingsValue(false));
    AppSettings again(reopened);
    EXPECT_EQ(again.transcriptionLanguage.get(), "English");
    EXPECT_FALSE(again.showHUD.get());
}

} // namespace
} // namespace vell
