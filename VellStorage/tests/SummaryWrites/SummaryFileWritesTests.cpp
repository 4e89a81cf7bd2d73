#include "VellStorage/SummaryWrites/SummaryFileWrites.hpp"

#include "VellCore/Foundation/UUID.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vell::storage {
namespace {

// The list is shared by the whole process: every test writes texts no other test uses.
class SummaryFileWritesTest : public ::testing::Test {
protected:
    std::string text(int n) const { return prefix + std::to_string(n); }
    const std::string prefix = "summary " + UUID::random().uuidString() + " #";
};

TEST_F(SummaryFileWritesTest, DigestIsLowerCaseHexSHA256) {
    EXPECT_EQ(SummaryFileWrites::digest(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(SummaryFileWrites::digest("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(SummaryFileWritesTest, RecognisesOnlyTheExactRecordedText) {
    const std::string summary = text(0) + "\n- point\n";
    EXPECT_FALSE(SummaryFileWrites::wasWritten(summary));
    SummaryFileWrites::record(summary);
    EXPECT_TRUE(SummaryFileWrites::wasWritten(summary));
    for (const std::string& other :
         {text(0) + "\r\n- point\r\n", text(0) + "\n- point", "\xEF\xBB\xBF" + summary}) {
        EXPECT_FALSE(SummaryFileWrites::wasWritten(other)) << other;
    }
}

TEST_F(SummaryFileWritesTest, KeepsTheNewestDistinctTexts) {
    SummaryFileWrites::record(text(0));
    SummaryFileWrites::record(text(0)); // a second recording is not a second entry
    for (int i = 1; i <= 255; ++i)
        SummaryFileWrites::record(text(i));
    EXPECT_TRUE(SummaryFileWrites::wasWritten(text(0))) << "256 distinct texts fit";
    SummaryFileWrites::record(text(256));
    EXPECT_FALSE(SummaryFileWrites::wasWritten(text(0)));
    EXPECT_TRUE(SummaryFileWrites::wasWritten(text(1)));
}

TEST_F(SummaryFileWritesTest, RecordingAgainMovesATextToTheNewestEnd) {
    SummaryFileWrites::record(text(0));
    for (int i = 1; i <= 200; ++i)
        SummaryFileWrites::record(text(i));
    SummaryFileWrites::record(text(0));
    for (int i = 201; i <= 455; ++i)
        SummaryFileWrites::record(text(i));
    EXPECT_TRUE(SummaryFileWrites::wasWritten(text(0))) << "255 texts after it";
    SummaryFileWrites::record(text(456));
    EXPECT_FALSE(SummaryFileWrites::wasWritten(text(0))) << "256 texts after it";
}

TEST_F(SummaryFileWritesTest, ThreadsRecordAndAskAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                SummaryFileWrites::record(text(t * 1000 + i));
                EXPECT_TRUE(SummaryFileWrites::wasWritten(text(t * 1000 + i)));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE(SummaryFileWrites::wasWritten(text(3049)));
}

} // namespace
} // namespace vell::storage
