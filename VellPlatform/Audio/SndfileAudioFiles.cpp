#include "VellPlatform/Audio/AudioFiles.hpp"

#include "VellCore/Diagnostics/PlatformError.hpp"

#include <sndfile.h>

#include <algorithm>
#include <string>

namespace vell::platform {
namespace {

struct SndfileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

[[noreturn]] void fail(SNDFILE* file, const std::string& what) {
    const int code = sf_error(file);
    throw PlatformError(std::string(PlatformError::mediaDomain), code == 0 ? SF_ERR_SYSTEM : code,
                        what + ": " + sf_strerror(file));
}

class SndfileWriter final : public AudioFileWriter {
public:
    SndfileWriter(SndfileHandle file, AudioFileFormat format)
        : file_(std::move(file)), format_(format) {}

    const AudioFileFormat& format() const override { return format_; }

    void write(std::span<const float> samples) override {
        writeFrames(samples.size(), [&] {
            return sf_write_float(file_.get(), samples.data(),
                                  static_cast<sf_count_t>(samples.size()));
        });
    }
    void write(std::span<const std::int16_t> samples) override {
        writeFrames(samples.size(), [&] {
            return sf_write_short(file_.get(), samples.data(),
                                  static_cast<sf_count_t>(samples.size()));
        });
    }
    std::int64_t framesWritten() const override { return frames_; }

    void close() override {
        if (!file_) {
            return;
        }
        SNDFILE* file = file_.release();
        sf_write_sync(file);
        if (const int status = sf_close(file); status != 0) {
            throw PlatformError(std::string(PlatformError::mediaDomain), status,
                                std::string("The audio file could not be closed: ") +
                                    sf_error_number(status));
        }
    }

private:
    template <class Write> void writeFrames(std::size_t count, Write writeSamples) {
        if (!file_) {
            throw PlatformError(std::string(PlatformError::mediaDomain), SF_ERR_SYSTEM,
                                "The audio file is closed.");
        }
        if (count % format_.channelCount != 0) {
            throw PlatformError(std::string(PlatformError::mediaDomain), SF_ERR_SYSTEM,
                                "Partial audio frame.");
        }
        const sf_count_t written = writeSamples();
        if (written != static_cast<sf_count_t>(count)) {
            fail(file_.get(), "The audio file could not be written");
        }
        frames_ += static_cast<std::int64_t>(count / format_.channelCount);
    }

    SndfileHandle file_;
    AudioFileFormat format_;
    std::int64_t frames_ = 0;
};

class SndfileReader final : public AudioFileReader {
public:
    SndfileReader(SndfileHandle file, SF_INFO info) : file_(std::move(file)), info_(info) {}

    double sampleRate() const override { return info_.samplerate; }
    std::uint32_t channelCount() const override {
        return static_cast<std::uint32_t>(info_.channels);
    }
    std::int64_t frameCount() const override { return info_.frames; }

    std::size_t read(std::span<float> out) override {
        const auto frames = static_cast<sf_count_t>(out.size() / channelCount());
        const sf_count_t got = sf_readf_float(file_.get(), out.data(), frames);
        if (got < 0 || (got < frames && sf_error(file_.get()) != SF_ERR_NO_ERROR)) {
            fail(file_.get(), "The audio file could not be read");
        }
        return static_cast<std::size_t>(got);
    }

    std::uint32_t formatIdentifier() const override {
        switch (info_.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
            return 0x6C70636D; // 'lpcm'
        case SF_FORMAT_ULAW:
            return 0x756C6177; // 'ulaw'
        case SF_FORMAT_ALAW:
            return 0x616C6177; // 'alaw'
        default:
            return 0;
        }
    }
    std::uint32_t framesPerPacket() const override { return formatIdentifier() == 0 ? 0 : 1; }

    void seek(std::int64_t frame) override {
        const sf_count_t target = std::clamp<sf_count_t>(frame, 0, info_.frames);
        if (sf_seek(file_.get(), target, SEEK_SET) < 0) {
            fail(file_.get(), "The audio file could not be positioned");
        }
    }

private:
    SndfileHandle file_;
    SF_INFO info_;
};

class SndfileAudioFiles final : public AudioFiles {
public:
    std::unique_ptr<AudioFileWriter> createWriter(const std::filesystem::path& path,
                                                  const AudioFileFormat& format) override {
        SF_INFO info{};
        info.samplerate = static_cast<int>(format.sampleRate);
        info.channels = static_cast<int>(format.channelCount);
        info.format =
            (format.container == AudioContainer::caf ? SF_FORMAT_CAF : SF_FORMAT_WAV) |
            (format.sampleType == AudioSampleType::int16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
        if (format.container == AudioContainer::m4a || format.sampleRate < 1 ||
            format.channelCount == 0 || !sf_format_check(&info)) {
            throw PlatformError(std::string(PlatformError::mediaDomain),
                                SF_ERR_UNSUPPORTED_ENCODING,
                                "The audio file format is not supported.");
        }
        SndfileHandle file(sf_open(path.c_str(), SFM_WRITE, &info));
        if (!file) {
            fail(nullptr, "The audio file could not be created");
        }
        // Keep the header current after every write, so a file cut off by a crash is readable.
        sf_command(file.get(), SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
        sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
        return std::make_unique<SndfileWriter>(std::move(file), format);
    }

    std::unique_ptr<AudioFileReader> openReader(const std::filesystem::path& path) override {
        SF_INFO info{};
        SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
        if (!file) {
            fail(nullptr, "The audio file could not be opened");
        }
        return std::make_unique<SndfileReader>(std::move(file), info);
    }
};

} // namespace

std::unique_ptr<AudioFiles> makeSndfileAudioFiles() {
    return std::make_unique<SndfileAudioFiles>();
}

} // namespace vell::platform
