#pragma once

// The capture thread of one backend: a serial queue of jobs plus a lock-free hand-over of audio
// blocks from the sound server's real-time thread, processed in one order: a job runs after
// every block handed over before it was posted and before any block handed over later (the
// release fence depends on this).

#include "VellCore/Concurrency/SingleProducerRing.hpp"
#include "VellPlatform/Audio/AudioCapture.hpp"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

namespace vell {

class CaptureQueue {
public:
    // Runs on the queue thread for each block, in arrival order.
    using AudioHandler = std::function<void(std::span<const float>, std::optional<double>)>;

    // Holds about `seconds` of audio at `sampleRate`; blocks beyond that are dropped and counted.
    CaptureQueue(AudioHandler audio, double sampleRate, double seconds = 4);
    // Runs the jobs already posted, then ends the thread.
    ~CaptureQueue();
    CaptureQueue(const CaptureQueue&) = delete;
    CaptureQueue& operator=(const CaptureQueue&) = delete;

    // The real-time thread (one producer): never locks, waits or allocates.
    void pushAudio(const platform::AudioCaptureBlock& block) noexcept;
    // Any thread.
    void post(std::function<void()> job);
    // Any thread: runs the job on the queue and waits for it (directly when already there).
    void runSync(const std::function<void()>& job);
    // On the queue: processes every block handed over so far.
    void drainAudio() { drainAudio(UINT64_MAX); }
    bool isCurrent() const;
    std::uint64_t droppedBlocks() const { return dropped_.load(); }

private:
    struct BlockHeader {
        std::size_t frames;
        double hostSeconds;
        bool hasTime;
    };
    struct Job {
        std::uint64_t audioMark; // blocks handed over when the job was posted
        std::function<void()> run;
    };
    void run();
    void wake() noexcept;
    void drainAudio(std::uint64_t limit);

    AudioHandler audio_;
    SingleProducerRing<float> samples_;
    SingleProducerRing<BlockHeader> headers_;
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> signal_{0};
    std::mutex mutex_;
    std::deque<Job> jobs_;
    std::atomic<std::uint64_t> pushed_{0};
    std::uint64_t consumed_ = 0; // the queue thread only
    bool stopping_ = false;
    std::vector<float> scratch_;
    std::thread thread_;
};

} // namespace vell
