#pragma once

// A backend on a scripted sound server with real files in a temporary folder, time on a manual
// clock. Helpers wait for work on the backend's capture thread (VellCore/testing/Waiting.hpp).

#include "VellAudio/Microphone/StreamMicrophoneBackend.hpp"
#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellCore/testing/Waiting.hpp"
#include "VellPlatform/testing/Audio/FakeAudioCapture.hpp"
#include "VellPlatform/testing/Audio/FaultyAudioFiles.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace vell::testing {

namespace fs = std::filesystem;

using vell::testing::TemporaryFolder;

// The task's value once it has finished; a task still running after a few seconds fails the
// test instead of hanging it.
template <class T> T waitFor(const TaskHandle<T>& handle) {
    if (!finishes(handle)) {
        throw std::runtime_error("the task did not finish in time");
    }
    return blockingWait(handle);
}

class BackendFixture : public ::testing::Test {
protected:
    BackendFixture() {
        capture.sources = {{"mic-a", "Desk microphone", false},
                           {"mic-b", "Headset", false},
                           {"sink.monitor", "Monitor of speakers", true}};
        capture.defaultUID = "mic-a";
    }

    // Every backend a test makes is shut down, as its owner would, before the clock goes.
    void TearDown() override {
        for (const auto& backend : backends_) {
            shutDown(*backend);
        }
    }

    std::shared_ptr<StreamMicrophoneBackend> makeBackend() {
        return track(StreamMicrophoneBackend::make({.capture = &capture,
                                                    .files = &files,
                                                    .clock = &clock,
                                                    .timerExecutor = &sharedThreadPool()}));
    }
    std::shared_ptr<StreamMicrophoneBackend>
    track(std::shared_ptr<StreamMicrophoneBackend> backend) {
        backends_.push_back(backend);
        return backend;
    }
    static void shutDown(StreamMicrophoneBackend& backend) {
        waitFor(spawn(sharedThreadPool(), backend.shutdown()));
    }

    // Waits until the stream was opened (the configuration ran on the capture thread).
    std::shared_ptr<platform::testing::FakeAudioCapture::Stream>
    awaitStream(std::size_t count = 1) {
        EXPECT_TRUE(capture.changes().waitUntil([&] { return capture.streams().size() >= count; }));
        return capture.streams().size() >= count ? capture.streams()[count - 1] : nullptr;
    }

    // Samples of a constant value, stamped after the previous ones.
    void play(platform::testing::FakeAudioCapture::Stream& stream, std::size_t frames,
              float value = 0.25f) {
        stream.deliver(std::vector<float>(frames, value), hostTime);
        hostTime += static_cast<double>(frames) / 48000;
    }

    std::vector<float> readFile(const fs::path& path) {
        auto reader = files.openReader(path);
        std::vector<float> out(static_cast<std::size_t>(reader->frameCount()));
        reader->read(out);
        return out;
    }

    TemporaryFolder folder;
    platform::testing::FakeAudioCapture capture;
    platform::testing::FaultyAudioFiles files;
    ManualClock clock{1000};
    double hostTime = 50;

private:
    std::vector<std::shared_ptr<StreamMicrophoneBackend>> backends_;
};

} // namespace vell::testing
