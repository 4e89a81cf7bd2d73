#include "VellAudio/Dictation/DictationCheckpointWriter.hpp"
#include "VellAudio/AudioFailures.hpp"

#include "VellAudio/Microphone/CaptureQueue.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"

#include <cctype>
#include <cmath>
#include <system_error>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;

} // namespace

DictationCheckpointWriter::DictationCheckpointWriter(const std::filesystem::path& directory,
                                                     SessionID sessionID, Date startedAt,
                                                     platform::AudioFiles& files)
    : sessionID_(sessionID), startedAt_(startedAt), files_(files) {
    std::filesystem::create_directories(directory);
    fileURL_ =
        directory / (sessionID.rawValue.description() + "-" + UUID::random().uuidString() + ".caf");
    // A job-only queue: no audio passes through its ring.
    queue_ =
        std::make_unique<CaptureQueue>([](std::span<const float>, std::optional<double>) {}, 1, 1);
}

DictationCheckpointWriter::~DictationCheckpointWriter() {
    queue_.reset();
}

std::int16_t DictationCheckpointWriter::pcm16(float sample) {
    if (!std::isfinite(sample)) {
        return 0;
    }
    if (sample >= 1.0f) {
        return 32767;
    }
    return static_cast<std::int16_t>(std::max(sample, -1.0f) * 32767.0f);
}

void DictationCheckpointWriter::submit(const CapturedPCMFrame& frame) {
    if (frame.samples.empty()) {
        return;
    }
    {
        std::lock_guard guard(submissionLock_);
        if (!acceptsSubmissions_) {
            return;
        }
        if (pendingSubmissions_ >= maximumPendingSubmissions) {
            acceptsSubmissions_ = false;
        } else {
            ++pendingSubmissions_;
            queue_->post([this, frame] {
                if (state_ == State::accepting) {
                    try {
                        write(frame);
                    } catch (...) {
                        {
                            std::lock_guard inner(submissionLock_);
                            acceptsSubmissions_ = false;
                        }
                        discard();
                    }
                }
                std::lock_guard inner(submissionLock_);
                --pendingSubmissions_;
            });
            return;
        }
    }
    queue_->post([this] {
        if (state_ == State::accepting) {
            discard(); // fell behind: give the checkpoint up rather than let frames pile up
        }
    });
}

void DictationCheckpointWriter::write(const CapturedPCMFrame& frame) {
    if (!sampleRate_) {
        if (!(frame.sampleRate >= 1) || !std::isfinite(frame.sampleRate)) {
            throw audioStorageFailure("The microphone PCM format was invalid.",
                                      Reason::audioFormatInvalid);
        }
        file_ = files_.createWriter(fileURL_, {platform::AudioContainer::caf, frame.sampleRate, 1,
                                               platform::AudioSampleType::int16});
        sampleRate_ = frame.sampleRate;
    } else {
        if (std::fabs(*sampleRate_ - frame.sampleRate) >= 0.5) {
            throw audioStorageFailure("The microphone PCM sample rate changed during capture.",
                                      Reason::sourceDiscontinuity);
        }
        if (!file_) {
            throw audioStorageFailure("The dictation checkpoint file was closed.",
                                      Reason::checkpointUnavailable);
        }
    }
    std::vector<std::int16_t> buffer(frame.samples.size());
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = pcm16(frame.samples[i]);
    }
    file_->write(std::span<const std::int16_t>(buffer));
    sampleCount_ += static_cast<std::int64_t>(buffer.size());
}

void DictationCheckpointWriter::discard() {
    file_.reset();
    state_ = State::discarded;
    std::error_code ignored;
    std::filesystem::remove(fileURL_, ignored);
}

Task<CapturedAudioArtifact> DictationCheckpointWriter::checkpoint() {
    {
        std::lock_guard guard(submissionLock_);
        if (!acceptsSubmissions_) {
            throw audioStorageFailure(
                "The dictation checkpoint could not keep up with microphone capture.",
                Reason::frameQueueOverflow);
        }
        acceptsSubmissions_ = false;
    }
    OneShot<CapturedAudioArtifact> closed;
    queue_->post([this, closed] {
        if (state_ != State::accepting) {
            closed.fail(std::make_exception_ptr(
                audioStorageFailure("The dictation checkpoint is no longer available.",
                                    Reason::checkpointUnavailable)));
            return;
        }
        std::exception_ptr closeError;
        if (file_) {
            try {
                file_->close();
            } catch (...) {
                closeError = std::current_exception();
            }
            file_.reset();
        }
        const bool longEnough = sampleRate_ && sampleCount_ > 0 && !closeError &&
                                static_cast<double>(sampleCount_) / *sampleRate_ >= 0.18;
        if (!longEnough) {
            discard();
            closed.fail(closeError ? closeError
                                   : std::make_exception_ptr(VellError::recordingTooShort()));
            return;
        }
        state_ = State::handedOff;
        CapturedAudioArtifact artifact;
        artifact.id = ArtifactID::random();
        artifact.sessionID = sessionID_;
        artifact.fileURL = URL::fileURL(fileURL_.string());
        artifact.startedAt = startedAt_;
        artifact.duration = static_cast<double>(sampleCount_) / *sampleRate_;
        artifact.sampleRate = *sampleRate_;
        artifact.channelCount = 1;
        closed.resolve(std::move(artifact));
    });
    co_return co_await closed.value();
}

int DictationCheckpointWriter::pendingSubmissions() {
    std::lock_guard guard(submissionLock_);
    return pendingSubmissions_;
}

void DictationCheckpointWriter::discardUnclaimed() {
    {
        std::lock_guard guard(submissionLock_);
        acceptsSubmissions_ = false;
    }
    queue_->runSync([this] {
        if (state_ == State::accepting) {
            discard();
        }
    });
}

} // namespace vell
