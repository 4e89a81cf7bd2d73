#include "VellAudio/Routes/SystemAudioRoutes.hpp"

#include "VellPlatform/testing/Audio/FakeAudioRoutes.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using platform::fourCharacterCode;

platform::AudioRouteDevice device(std::string name, std::uint32_t transport) {
    platform::AudioRouteDevice result;
    result.name = std::move(name);
    result.transportCode = transport;
    return result;
}

TEST(SystemAudioRoutes, DescribesTheDefaultOutput) {
    struct Case {
        const char* name;
        platform::AudioRouteDevice device;
        std::string description;
        bool acoustic;
    };
    auto speakers = device("Speakers", fourCharacterCode("bltn"));
    speakers.outputStreamTerminals = {fourCharacterCode("spkr")};
    speakers.outputDataSources = {fourCharacterCode("ispk")};
    speakers.dataSourceNames[fourCharacterCode("ispk")] = "Internal Speakers";
    auto headphones = device("Headset", fourCharacterCode("usb "));
    headphones.outputStreamTerminals = {fourCharacterCode("spkr"), fourCharacterCode("line"),
                                        fourCharacterCode("????")};
    headphones.outputDataSources = {fourCharacterCode("hdpn")};
    auto odd = device("Odd", fourCharacterCode("zzzz"));
    odd.outputStreamTerminals = {fourCharacterCode("abcd")};
    odd.outputDataSources = {0x80000001};
    odd.dataSourceKinds[0x80000001] = fourCharacterCode("lfes");
    const std::vector<Case> cases = {
        {"built-in speaker", speakers,
         "output=Speakers; transport=builtIn; data-source-id=ispk; data-source=Internal Speakers; "
         "data-source-terminal=speaker; stream-terminals=speaker",
         true},
        {"headphones", headphones,
         "output=Headset; transport=usb; data-source-id=hdpn; data-source=none; "
         "data-source-terminal=headphones; stream-terminals=line,speaker",
         false},
        {"no data source", device("Null", fourCharacterCode("virt")),
         "output=Null; transport=virtual; data-source-id=none; data-source=none; "
         "data-source-terminal=none; stream-terminals=none",
         false},
        {"unknown codes", odd,
         "output=Odd; transport=unknown; data-source-id=0x80000001; data-source=none; "
         "data-source-terminal=lfeSpeaker; stream-terminals=none",
         true},
    };
    platform::testing::FakeAudioRoutes routes;
    for (const Case& c : cases) {
        routes.output = c.device;
        const auto route = SystemAudioOutputRouteCatalog::current(routes);
        ASSERT_TRUE(route) << c.name;
        EXPECT_EQ(route->diagnosticDescription(), c.description) << c.name;
        EXPECT_EQ(route->activeDataSourceTerminal &&
                      isAcousticSpeaker(*route->activeDataSourceTerminal),
                  c.acoustic)
            << c.name;
    }
    routes.output.reset();
    EXPECT_FALSE(SystemAudioOutputRouteCatalog::current(routes));
    auto unreadable = device("X", 0);
    unreadable.transportCode.reset();
    routes.output = unreadable;
    EXPECT_FALSE(SystemAudioOutputRouteCatalog::current(routes));
}

TEST(SystemAudioRoutes, DescribesTheDefaultInput) {
    platform::testing::FakeAudioRoutes routes;
    EXPECT_FALSE(SystemAudioInputRouteCatalog::current(routes));
    routes.input = device("Desk microphone", fourCharacterCode("blue"));
    const auto route = SystemAudioInputRouteCatalog::current(routes);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->diagnosticDescription(), "input=Desk microphone; transport=bluetooth");
    EXPECT_EQ(fromRawValue<AudioDeviceTransport>("virtual"), AudioDeviceTransport::virtual_);
    EXPECT_FALSE(fromRawValue<AudioOutputTerminal>("Speaker"));
}

} // namespace
} // namespace vell
