#include "VellAudio/Microphone/CaptureQueue.hpp"

#include <future>

namespace vell {

CaptureQueue::CaptureQueue(AudioHandler audio, double sampleRate, double seconds)
    : audio_(std::move(audio)), samples_(static_cast<std::size_t>(sampleRate * seconds)),
      headers_(1024), thread_([this] { run(); }) {}

CaptureQueue::~CaptureQueue() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake();
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach(); // cannot happen by design; never join oneself
    } else {
        thread_.join();
    }
}

void CaptureQueue::wake() noexcept {
    signal_.fetch_add(1, std::memory_order_release);
    signal_.notify_one();
}

void CaptureQueue::pushAudio(const platform::AudioCaptureBlock& block) noexcept {
    if (block.frameCount == 0 || block.samples == nullptr) {
        return;
    }
    if (samples_.writable() < block.frameCount || headers_.writable() == 0) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    samples_.write(block.samples, block.frameCount);
    headers_.push(BlockHeader{block.frameCount, block.hostSeconds.value_or(0),
                              block.hostSeconds.has_value()});
    pushed_.fetch_add(1, std::memory_order_release);
    wake();
}

void CaptureQueue::post(std::function<void()> job) {
    {
        std::lock_guard guard(mutex_);
        jobs_.push_back(Job{pushed_.load(std::memory_order_acquire), std::move(job)});
    }
    wake();
}

bool CaptureQueue::isCurrent() const {
    return std::this_thread::get_id() == thread_.get_id();
}

void CaptureQueue::runSync(const std::function<void()>& job) {
    if (isCurrent()) {
        job();
        return;
    }
    std::promise<void> done;
    post([&] {
        job();
        done.set_value();
    });
    done.get_future().wait();
}

void CaptureQueue::drainAudio(std::uint64_t limit) {
    while (consumed_ < limit) {
        auto header = headers_.pop();
        if (!header) {
            return;
        }
        ++consumed_;
        scratch_.resize(header->frames);
        samples_.read(scratch_.data(), header->frames);
        audio_(scratch_,
               header->hasTime ? std::optional<double>(header->hostSeconds) : std::nullopt);
    }
}

void CaptureQueue::run() {
    for (;;) {
        const std::uint64_t seen = signal_.load(std::memory_order_acquire);
        std::optional<Job> job;
        bool stopping = false;
        std::uint64_t audioMark = 0;
        {
            std::lock_guard guard(mutex_);
            if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            stopping = stopping_;
            // A job posted after this point has a mark at least this high, so audio beyond it
            // waits for such a job.
            audioMark = pushed_.load(std::memory_order_acquire);
        }
        if (job) {
            drainAudio(job->audioMark);
            job->run();
            continue;
        }
        drainAudio(audioMark);
        if (stopping) {
            return;
        }
        signal_.wait(seen, std::memory_order_acquire);
    }
}

} // namespace vell
