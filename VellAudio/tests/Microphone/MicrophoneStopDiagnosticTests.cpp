#include "VellAudio/Microphone/MicrophoneStopDiagnostic.hpp"

#include "BackendFixture.hpp"

#include <cmath>
#include <fstream>
#include <regex>

namespace vell::testing {
namespace {

class MicrophoneStopDiagnosticTest : public BackendFixture {};

TEST_F(MicrophoneStopDiagnosticTest, DescribesTheStopAndTheFileOnOneLine) {
    const UUID id = UUID::random();
    const auto missing =
        MicrophoneStopDiagnostic::inspect(id, std::nullopt, 2.5, std::nullopt, false, files);
    EXPECT_TRUE(std::regex_match(
        missing.detail,
        std::regex("capture_id=" + id.uuidString() +
                   " request_seconds=2.5 completion_seconds=unavailable file_state=missing "
                   "file_seconds=unavailable frames=unavailable sample_rate=unavailable "
                   "metadata_ms=[0-9]+ file_format_id=unavailable frames_per_packet=unavailable "
                   "stop_failed=false counter_below_minimum=true")))
        << missing.detail;

    const fs::path file = folder.path() / "take.caf";
    {
        auto writer = files.createWriter(file, {});
        writer->write(std::vector<float>(96000, 0.1f));
        writer->close();
    }
    const auto readable = MicrophoneStopDiagnostic::inspect(id, file, 2.0, 2.0, true, files);
    for (const char* part :
         {" file_state=readable file_seconds=2.0 frames=96000 sample_rate=48000.0 ",
          " file_format_id=1819304813 frames_per_packet=1 stop_failed=true "
          "counter_below_minimum=false"}) {
        EXPECT_NE(readable.detail.find(part), std::string::npos) << readable.detail;
    }
    std::ofstream(folder.path() / "junk.caf") << "not audio";
    EXPECT_NE(MicrophoneStopDiagnostic::inspect(id, folder.path() / "junk.caf", 1, 1, false, files)
                  .detail.find("file_state=unreadable"),
              std::string::npos);
}

TEST(MicrophoneStopDiagnosticValues, NumbersAndTheMinimum) {
    struct Case {
        std::optional<double> value;
        const char* text;
    };
    for (const Case& c :
         {Case{std::nullopt, "unavailable"}, Case{60.0, "60.0"}, Case{2.5, "2.5"},
          Case{0.18, "0.18"}, Case{std::nan(""), "nonfinite"}, Case{-INFINITY, "nonfinite"}}) {
        EXPECT_EQ(MicrophoneStopDiagnostic::number(c.value), c.text);
    }
    platform::testing::FaultyAudioFiles files;
    for (auto [completed, below] :
         std::vector<std::pair<std::optional<double>, bool>>{{0.18, false},
                                                             {0.17, true},
                                                             {-1.0, true},
                                                             {std::nan(""), true},
                                                             {std::nullopt, true}}) {
        const auto detail =
            MicrophoneStopDiagnostic::inspect(UUID(), std::nullopt, 1, completed, false, files)
                .detail;
        EXPECT_TRUE(
            detail.ends_with(below ? "counter_below_minimum=true" : "counter_below_minimum=false"))
            << detail;
    }
}

} // namespace
} // namespace vell::testing
