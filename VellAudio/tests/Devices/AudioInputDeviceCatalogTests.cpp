#include "VellAudio/Devices/AudioInputDeviceCatalog.hpp"

#include "VellPlatform/testing/Audio/FakeAudioCapture.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

std::vector<std::string> names(const std::vector<AudioInputDevice>& devices) {
    std::vector<std::string> result;
    for (const auto& device : devices) {
        result.push_back(device.name + (device.isSystemDefault ? "*" : ""));
    }
    return result;
}

TEST(AudioInputDeviceCatalog, ListsTheDefaultFirstThenByName) {
    platform::testing::FakeAudioCapture capture;
    capture.sources = {{"b", "Bravo", false},
                       {"a1", "alpha", false},
                       {"a2", "Alpha", false},
                       {"z", "Zulu", false},
                       {"m", "Monitor of Speakers", true}};
    const text::Locale english("en_US");
    struct Case {
        std::optional<std::string> defaultUID;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{std::nullopt, {"alpha", "Alpha", "Bravo", "Zulu"}},
                          Case{"z", {"Zulu*", "alpha", "Alpha", "Bravo"}},
                          // A default that is not a microphone marks no entry.
                          Case{"m", {"alpha", "Alpha", "Bravo", "Zulu"}}}) {
        capture.defaultUID = c.defaultUID;
        EXPECT_EQ(names(AudioInputDeviceCatalog::availableDevices(capture, english)), c.expected);
    }
}

TEST(AudioInputDeviceCatalog, LooksOneDeviceUpByItsIdentifier) {
    platform::testing::FakeAudioCapture capture;
    capture.sources = {{"mic", "Desk", false}, {"out.monitor", "Monitor", true}};
    capture.defaultUID = "out.monitor";
    const auto monitor = AudioInputDeviceCatalog::device(capture, "out.monitor");
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(monitor->isSystemDefault);
    EXPECT_EQ(monitor->id, "out.monitor");
    EXPECT_FALSE(AudioInputDeviceCatalog::device(capture, ""));
    EXPECT_FALSE(AudioInputDeviceCatalog::device(capture, "gone"));
    // The same device before and after the default moved is a different record.
    const auto before = AudioInputDeviceCatalog::device(capture, "mic");
    capture.defaultUID = "mic";
    EXPECT_NE(before, AudioInputDeviceCatalog::device(capture, "mic"));
}

} // namespace
} // namespace vell
