#include "VellCore/MeetingCapture/DiarizationRequest.hpp"
#include "VellCore/MeetingCapture/MeetingAudioFrame.hpp"
#include "VellCore/MeetingCapture/MeetingSpeakerUpdate.hpp"
#include "VellCore/tests/MeetingCapture/MeetingCaptureFixtures.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vell {
namespace {

using testing::fixedUUID;

TEST(MeetingAudioFrame, KeepsEveryArgumentAndSharesItsSamples) {
    const MeetingAudioFrame frame(SessionID{fixedUUID(200)}, MeetingAudioTrackKind::microphone, 41,
                                  Date(757382400.5), 48000, std::vector<float>{0.25f, -1.0f}, true,
                                  MeetingMicrophoneProcessing::appleVoiceProcessing,
                                  MeetingAudioFrameEvent::samples);
    EXPECT_EQ(frame.event(), MeetingAudioFrameEvent::samples);
    EXPECT_EQ(frame.sessionID(), SessionID{fixedUUID(200)});
    EXPECT_EQ(frame.track(), MeetingAudioTrackKind::microphone);
    EXPECT_EQ(frame.sequenceNumber(), 41u);
    EXPECT_EQ(frame.capturedAt(), Date(757382400.5));
    EXPECT_EQ(frame.sampleRate(), 48000);
    EXPECT_EQ(std::vector<float>(frame.samples().begin(), frame.samples().end()),
              (std::vector<float>{0.25f, -1.0f}));
    EXPECT_TRUE(frame.discontinuity());
    EXPECT_EQ(frame.microphoneProcessing(), MeetingMicrophoneProcessing::appleVoiceProcessing);

    // Copies handed to several consumers share one buffer.
    const MeetingAudioFrame copy = frame;
    EXPECT_EQ(copy.samples().data(), frame.samples().data());

    // Marker frames carry no samples.
    const MeetingAudioFrame marker(SessionID{fixedUUID(200)}, MeetingAudioTrackKind::system, 0,
                                   Date(10), 48000, MeetingAudioFrame::Samples{}, true,
                                   std::nullopt, MeetingAudioFrameEvent::sourceStopped);
    EXPECT_TRUE(marker.samples().empty());
    EXPECT_EQ(marker.event(), MeetingAudioFrameEvent::sourceStopped);
}

TEST(MeetingSpeakerUpdate, TimesCountFromTheSourceStart) {
    MeetingSpeakerUpdate update{SessionID{fixedUUID(200)},
                                Date(1000),
                                {{"S1", 0.0, 2.5}, {"S2", 2.5, 4.0}},
                                MeetingSpeakerStatus::listening,
                                3,
                                2.0,
                                std::nullopt};
    EXPECT_EQ(update.settledInstant(), Date(1002));
    // A transcript that started 10 seconds before the source sees the turns 10 seconds later.
    EXPECT_EQ(update.turnsRelativeTo(Date(990)),
              (std::vector<SpeakerTurn>{{"S1", 10.0, 12.5}, {"S2", 12.5, 14.0}}));
    EXPECT_EQ(update.turnsRelativeTo(Date(1000)), update.turns);

    update.settledThrough.reset();
    update.turns.clear();
    EXPECT_EQ(update.settledInstant(), std::nullopt);
    EXPECT_TRUE(update.turnsRelativeTo(Date(0)).empty());
}

} // namespace
} // namespace vell
