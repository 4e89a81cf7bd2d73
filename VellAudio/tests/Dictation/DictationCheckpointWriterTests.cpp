#include "VellAudio/Dictation/DictationCheckpointWriter.hpp"

#include "../Microphone/BackendFixture.hpp"
#include "VellCore/Diagnostics/VellError.hpp"

#include <cmath>

namespace vell::testing {
namespace {

class DictationCheckpointWriterTest : public BackendFixture {
protected:
    std::unique_ptr<DictationCheckpointWriter> makeWriter() {
        return std::make_unique<DictationCheckpointWriter>(folder.path() / ".Rescue", session,
                                                           Date(100), files);
    }
    CapturedPCMFrame frame(std::size_t count, double rate = 48000, float value = 0.5f) {
        return CapturedPCMFrame{Date(0), rate, std::vector<float>(count, value)};
    }
    SessionID session = SessionID::random();
};

TEST_F(DictationCheckpointWriterTest, HandsOverTheAudioUpToTheCall) {
    auto writer = makeWriter();
    const std::string name = writer->fileURL().filename().string();
    EXPECT_EQ(name.substr(0, 37), session.rawValue.description() + "-");
    EXPECT_NE(makeWriter()->fileURL(), writer->fileURL());
    writer->submit(frame(0)); // ignored
    for (int i = 0; i < 9; ++i) {
        writer->submit(frame(960)); // 0.18 s in all
        ASSERT_TRUE(eventually([&] { return writer->pendingSubmissions() == 0; }));
    }
    auto artifact = blockingWait(writer->checkpoint());
    EXPECT_EQ(artifact.sessionID, session);
    EXPECT_DOUBLE_EQ(artifact.duration, 0.18);
    EXPECT_EQ(artifact.sampleRate, 48000);
    EXPECT_EQ(artifact.channelCount, 1);
    EXPECT_EQ(readFile(writer->fileURL()).size(), 8640u);

    writer->submit(frame(960)); // after the hand-over: not accepted
    try {
        blockingWait(writer->checkpoint());
        ADD_FAILURE();
    } catch (const VellError& error) {
        EXPECT_EQ(error.detail(),
                  "The dictation checkpoint could not keep up with microphone capture.");
    }
    writer->discardUnclaimed();
    EXPECT_TRUE(fs::exists(writer->fileURL())); // handed off: it belongs to the receiver
}

TEST_F(DictationCheckpointWriterTest, TooShortRateChangeAndFailuresEndTheCheckpoint) {
    struct Case {
        const char* name;
        std::vector<CapturedPCMFrame> frames;
        long failWrite;
        VellError::Case expected;
    };
    const std::vector<Case> cases = {
        {"one sample short of 0.18 s", {frame(8639)}, 0, VellError::Case::recordingTooShort},
        {"no frames", {}, 0, VellError::Case::recordingTooShort},
        {"rate moved by 0.5 Hz",
         {frame(9000), frame(9000, 48000.5)},
         0,
         VellError::Case::storageFailure},
        {"write fails", {frame(9000), frame(9000)}, 2, VellError::Case::storageFailure},
    };
    for (const Case& c : cases) {
        files.writes = 0;
        files.failWriteNumber = c.failWrite;
        auto writer = makeWriter();
        for (const auto& f : c.frames) {
            writer->submit(f);
        }
        ASSERT_TRUE(eventually([&] { return writer->pendingSubmissions() == 0; }));
        try {
            blockingWait(writer->checkpoint());
            ADD_FAILURE() << c.name;
        } catch (const VellError& error) {
            EXPECT_EQ(error.errorCase(), c.expected) << c.name;
        }
        EXPECT_FALSE(fs::exists(writer->fileURL())) << c.name;
    }
    // A rate within 0.5 Hz is the same stream.
    files.failWriteNumber = 0;
    auto writer = makeWriter();
    writer->submit(frame(9000));
    writer->submit(frame(9000, 48000.4));
    EXPECT_NEAR(blockingWait(writer->checkpoint()).duration, 0.375, 1e-9);
}

TEST_F(DictationCheckpointWriterTest, FallingBehindGivesTheCheckpointUp) {
    auto writer = makeWriter();
    writer->submit(frame(480));
    ASSERT_TRUE(eventually([&] { return writer->pendingSubmissions() == 0; }));
    files.holdWrites();
    for (int i = 0; i < 8; ++i) {
        writer->submit(frame(480)); // the one being written counts as waiting too
    }
    EXPECT_EQ(writer->pendingSubmissions(), 8);
    writer->submit(frame(480)); // a 9th: the checkpoint is given up
    files.releaseWrites();
    try {
        blockingWait(writer->checkpoint());
        ADD_FAILURE();
    } catch (const VellError& error) {
        EXPECT_EQ(error.detail(),
                  "The dictation checkpoint could not keep up with microphone capture.");
    }
    EXPECT_TRUE(eventually([&] { return !fs::exists(writer->fileURL()); }));
}

TEST_F(DictationCheckpointWriterTest, DiscardBeforeTheHandOverRemovesTheFile) {
    auto writer = makeWriter();
    writer->submit(frame(9600));
    writer->discardUnclaimed();
    EXPECT_FALSE(fs::exists(writer->fileURL()));
    EXPECT_THROW(blockingWait(writer->checkpoint()), VellError);
}

TEST(DictationCheckpointSamples, ConvertTo16BitWithoutWrapping) {
    struct Case {
        float in;
        std::int16_t out;
    };
    for (const Case& c :
         {Case{1.5f, 32767}, Case{1.0f, 32767}, Case{-1.5f, -32767}, Case{-1.0f, -32767},
          Case{0.99999f, 32766}, Case{static_cast<float>(std::nan("")), 0}, Case{0.5f, 16383},
          Case{-0.5f, -16383}}) {
        EXPECT_EQ(DictationCheckpointWriter::pcm16(c.in), c.out) << c.in;
    }
}

} // namespace
} // namespace vell::testing
