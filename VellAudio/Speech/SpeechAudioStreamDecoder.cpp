#include "VellAudio/Speech/SpeechAudioStreamDecoder.hpp"
#include "VellAudio/AudioFailures.hpp"

#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"

#include <soxr.h>

#include <cmath>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;

VellError audioStorageFailure(const char* message, Reason reason, const std::exception& error) {
    return VellError::storageFailure(message, causeAtStage(reason, &error));
}

} // namespace

SpeechAudioStreamDecoder::SpeechAudioStreamDecoder(const std::filesystem::path& file,
                                                   platform::AudioFiles& files) {
    try {
        file_ = files.openReader(file);
    } catch (const std::exception& error) {
        throw audioStorageFailure("Unable to open this recording.", Reason::audioReadFailed, error);
    }
    if (file_->frameCount() < 1) {
        throw VellError::emptyTranscript();
    }
    const double rate = file_->sampleRate();
    const std::uint32_t channels = file_->channelCount();
    if (!(rate > 0) || channels == 0) {
        throw audioStorageFailure("Unable to prepare this recording for transcription.",
                                  Reason::audioFormatInvalid);
    }
    soxr_error_t error = nullptr;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    converter_ = soxr_create(rate, speechSampleRate, 1, &error, nullptr, &quality, nullptr);
    if (converter_ == nullptr || error != nullptr) {
        throw audioStorageFailure("Unable to prepare this recording for transcription.",
                                  Reason::audioFormatInvalid);
    }
    input_.resize(blockFrames * channels);
    monoInput_.resize(blockFrames);
    ratio_ = speechSampleRate / rate;
    framesRemaining_ = file_->frameCount();
}

SpeechAudioStreamDecoder::~SpeechAudioStreamDecoder() {
    if (converter_ != nullptr) {
        soxr_delete(converter_);
    }
}

std::vector<float> SpeechAudioStreamDecoder::convertNextInputBlock() {
    const std::uint32_t channels = file_->channelCount();
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(framesRemaining_, static_cast<std::int64_t>(blockFrames)));
    std::size_t got = 0;
    try {
        got = file_->read(std::span<float>(input_.data(), want * channels));
    } catch (const std::exception& error) {
        throw audioStorageFailure("Unable to read this recording.", Reason::audioReadFailed, error);
    }
    if (got == 0) {
        framesRemaining_ = 0;
        return {};
    }
    framesRemaining_ -= static_cast<std::int64_t>(got);
    const float scale = 1.0f / static_cast<float>(channels);
    for (std::size_t i = 0; i < got; ++i) {
        float sum = 0;
        for (std::uint32_t k = 0; k < channels; ++k) {
            sum += input_[i * channels + k];
        }
        monoInput_[i] = sum * scale;
    }
    std::vector<float> output(std::max<std::size_t>(
        static_cast<std::size_t>(std::ceil(ratio_ * static_cast<double>(got))) + 8, 1));
    std::size_t produced = 0;
    std::size_t consumed = 0;
    if (soxr_process(converter_, monoInput_.data(), got, &consumed, output.data(), output.size(),
                     &produced) != nullptr) {
        throw audioStorageFailure("Unable to convert this recording.",
                                  Reason::audioConversionFailed);
    }
    output.resize(produced);
    return output;
}

std::optional<std::vector<float>> SpeechAudioStreamDecoder::finishConversion() {
    std::vector<float> output(1024);
    std::size_t produced = 0;
    if (soxr_process(converter_, nullptr, 0, nullptr, output.data(), output.size(), &produced) !=
        nullptr) {
        throw audioStorageFailure("Unable to finish converting this recording.",
                                  Reason::audioConversionFailed);
    }
    output.resize(produced);
    if (produced == 0) {
        converterFinished_ = true;
        return std::nullopt;
    }
    return output;
}

} // namespace vell
