#include "VellPlatform/Audio/AudioFiles.hpp"

#include "VellCore/Diagnostics/PlatformError.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace vell::platform {
namespace {

[[noreturn]] void fail(int code, const std::string& what) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    throw PlatformError(std::string(PlatformError::mediaDomain), code, what + ": " + text);
}

void check(int status, const char* what) {
    if (status < 0) {
        fail(status, what);
    }
}

struct FormatInputCloser {
    void operator()(AVFormatContext* context) const noexcept { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const noexcept { avcodec_free_context(&context); }
};
struct SwrCloser {
    void operator()(SwrContext* context) const noexcept { swr_free(&context); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
};

// Decodes the best audio stream of any file to interleaved floats at its own rate and layout.
class FFmpegReader final : public AudioFileReader {
public:
    explicit FFmpegReader(const std::filesystem::path& path) : path_(path) { open(); }

    double sampleRate() const override { return codec_->sample_rate; }
    std::uint32_t channelCount() const override {
        return static_cast<std::uint32_t>(codec_->ch_layout.nb_channels);
    }
    std::int64_t frameCount() const override { return frames_; }
    std::uint32_t formatIdentifier() const override {
        return codec_->codec_id == AV_CODEC_ID_AAC ? 0x61616320 : 0; // 'aac '
    }
    std::uint32_t framesPerPacket() const override {
        return codec_->frame_size > 0 ? static_cast<std::uint32_t>(codec_->frame_size) : 0;
    }

    std::size_t read(std::span<float> out) override {
        const std::size_t channels = channelCount();
        const std::size_t wanted = out.size() / channels;
        while (pending_.size() < wanted * channels && !ended_) {
            decodeMore();
        }
        const std::size_t frames = std::min(wanted, pending_.size() / channels);
        std::copy_n(pending_.begin(), frames * channels, out.begin());
        pending_.erase(pending_.begin(),
                       pending_.begin() + static_cast<std::ptrdiff_t>(frames * channels));
        position_ += static_cast<std::int64_t>(frames);
        return frames;
    }

    // Decodes from the start up to the frame: exact for every codec, fine for speech lengths.
    void seek(std::int64_t frame) override {
        frame = std::clamp<std::int64_t>(frame, 0, frames_);
        if (frame < position_) {
            open();
        }
        std::vector<float> scratch(4096 * channelCount());
        while (position_ < frame) {
            const auto want =
                static_cast<std::size_t>(std::min<std::int64_t>(4096, frame - position_));
            if (read(std::span<float>(scratch.data(), want * channelCount())) == 0) {
                break;
            }
        }
    }

private:
    void open() {
        AVFormatContext* raw = nullptr;
        check(avformat_open_input(&raw, path_.c_str(), nullptr, nullptr),
              "The audio file could not be opened");
        format_.reset(raw);
        check(avformat_find_stream_info(format_.get(), nullptr),
              "The audio file could not be read");
        const AVCodec* decoder = nullptr;
        stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        check(stream_, "The file holds no audio");
        codec_.reset(avcodec_alloc_context3(decoder));
        check(avcodec_parameters_to_context(codec_.get(), format_->streams[stream_]->codecpar),
              "The audio stream could not be read");
        check(avcodec_open2(codec_.get(), decoder, nullptr),
              "The audio stream could not be decoded");
        SwrContext* swr = nullptr;
        check(swr_alloc_set_opts2(&swr, &codec_->ch_layout, AV_SAMPLE_FMT_FLT, codec_->sample_rate,
                                  &codec_->ch_layout, codec_->sample_fmt, codec_->sample_rate, 0,
                                  nullptr),
              "The audio could not be converted");
        swr_.reset(swr);
        check(swr_init(swr_.get()), "The audio could not be converted");
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        const AVStream* stream = format_->streams[stream_];
        double seconds = 0;
        if (stream->duration != AV_NOPTS_VALUE) {
            seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        } else if (format_->duration != AV_NOPTS_VALUE) {
            seconds = static_cast<double>(format_->duration) / AV_TIME_BASE;
        }
        frames_ = static_cast<std::int64_t>(std::llround(seconds * codec_->sample_rate));
        pending_.clear();
        position_ = 0;
        ended_ = false;
        flushing_ = false;
    }

    void decodeMore() {
        for (;;) {
            const int received = avcodec_receive_frame(codec_.get(), frame_.get());
            if (received == 0) {
                append();
                return;
            }
            if (received == AVERROR_EOF) {
                ended_ = true;
                return;
            }
            if (received != AVERROR(EAGAIN)) {
                fail(received, "The audio could not be decoded");
            }
            if (flushing_) {
                ended_ = true;
                return;
            }
            const int got = av_read_frame(format_.get(), packet_.get());
            if (got == AVERROR_EOF) {
                flushing_ = true;
                check(avcodec_send_packet(codec_.get(), nullptr), "The audio could not be decoded");
                continue;
            }
            check(got, "The audio file could not be read");
            if (packet_->stream_index == stream_) {
                const int sent = avcodec_send_packet(codec_.get(), packet_.get());
                av_packet_unref(packet_.get());
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    fail(sent, "The audio could not be decoded");
                }
            } else {
                av_packet_unref(packet_.get());
            }
        }
    }

    void append() {
        const std::size_t channels = channelCount();
        std::vector<float> converted(static_cast<std::size_t>(frame_->nb_samples) * channels);
        auto* out = reinterpret_cast<std::uint8_t*>(converted.data());
        const int frames = swr_convert(swr_.get(), &out, frame_->nb_samples,
                                       const_cast<const std::uint8_t**>(frame_->extended_data),
                                       frame_->nb_samples);
        check(frames, "The audio could not be converted");
        pending_.insert(pending_.end(), converted.begin(),
                        converted.begin() + static_cast<std::ptrdiff_t>(frames * channels));
        av_frame_unref(frame_.get());
    }

    std::filesystem::path path_;
    std::unique_ptr<AVFormatContext, FormatInputCloser> format_;
    std::unique_ptr<AVCodecContext, CodecCloser> codec_;
    std::unique_ptr<SwrContext, SwrCloser> swr_;
    std::unique_ptr<AVFrame, FrameCloser> frame_;
    std::unique_ptr<AVPacket, PacketCloser> packet_;
    int stream_ = -1;
    std::int64_t frames_ = 0;
    std::int64_t position_ = 0;
    std::deque<float> pending_;
    bool ended_ = false;
    bool flushing_ = false;
};

// AAC in an MPEG-4 file, fed interleaved floats.
class AACWriter final : public AudioFileWriter {
public:
    AACWriter(const std::filesystem::path& path, const AudioFileFormat& format)
        : format_(format), path_(path) {
        AVFormatContext* raw = nullptr;
        check(avformat_alloc_output_context2(&raw, nullptr, "ipod", path.c_str()),
              "The audio file could not be created");
        output_ = raw;
        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (encoder == nullptr) {
            fail(AVERROR_ENCODER_NOT_FOUND, "No AAC encoder is available");
        }
        codec_.reset(avcodec_alloc_context3(encoder));
        codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec_->sample_rate = static_cast<int>(format.sampleRate);
        av_channel_layout_default(&codec_->ch_layout, static_cast<int>(format.channelCount));
        codec_->bit_rate = format.bitRate > 0 ? format.bitRate : 64000 * format.channelCount;
        codec_->time_base = AVRational{1, codec_->sample_rate};
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) {
            codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        check(avcodec_open2(codec_.get(), encoder, nullptr), "The AAC encoder could not start");
        stream_ = avformat_new_stream(output_, nullptr);
        if (stream_ == nullptr) {
            fail(AVERROR(ENOMEM), "The audio file could not be created");
        }
        stream_->time_base = codec_->time_base;
        check(avcodec_parameters_from_context(stream_->codecpar, codec_.get()),
              "The audio file could not be created");
        check(avio_open(&output_->pb, path.c_str(), AVIO_FLAG_WRITE),
              "The audio file could not be created");
        check(avformat_write_header(output_, nullptr), "The audio file could not be written");
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
    }

    ~AACWriter() override {
        if (output_ != nullptr) {
            if (output_->pb != nullptr) {
                avio_closep(&output_->pb);
            }
            avformat_free_context(output_);
        }
    }

    const AudioFileFormat& format() const override { return format_; }

    void write(std::span<const float> samples) override {
        pending_.insert(pending_.end(), samples.begin(), samples.end());
        frames_ += static_cast<std::int64_t>(samples.size() / format_.channelCount);
        const auto frameSize = static_cast<std::size_t>(codec_->frame_size);
        while (pending_.size() >= frameSize * format_.channelCount) {
            encode(frameSize);
        }
    }
    void write(std::span<const std::int16_t> samples) override {
        std::vector<float> floats(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            floats[i] = static_cast<float>(samples[i]) / 32768.0f;
        }
        write(std::span<const float>(floats));
    }
    std::int64_t framesWritten() const override { return frames_; }

    void close() override {
        if (output_ == nullptr || closed_) {
            return;
        }
        closed_ = true;
        if (!pending_.empty()) {
            encode(pending_.size() / format_.channelCount);
        }
        check(avcodec_send_frame(codec_.get(), nullptr), "The AAC encoder could not finish");
        drain();
        check(av_write_trailer(output_), "The audio file could not be finished");
        check(avio_closep(&output_->pb), "The audio file could not be closed");
    }

private:
    void encode(std::size_t frames) {
        const std::size_t channels = format_.channelCount;
        av_frame_unref(frame_.get());
        frame_->nb_samples = static_cast<int>(frames);
        frame_->format = AV_SAMPLE_FMT_FLTP;
        frame_->sample_rate = codec_->sample_rate;
        check(av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout), "Channel layout");
        check(av_frame_get_buffer(frame_.get(), 0), "The audio buffer could not be allocated");
        for (std::size_t k = 0; k < channels; ++k) {
            auto* plane = reinterpret_cast<float*>(frame_->extended_data[k]);
            for (std::size_t i = 0; i < frames; ++i) {
                plane[i] = pending_[i * channels + k];
            }
        }
        pending_.erase(pending_.begin(),
                       pending_.begin() + static_cast<std::ptrdiff_t>(frames * channels));
        frame_->pts = pts_;
        pts_ += static_cast<std::int64_t>(frames);
        check(avcodec_send_frame(codec_.get(), frame_.get()), "The audio could not be encoded");
        drain();
    }

    void drain() {
        for (;;) {
            const int got = avcodec_receive_packet(codec_.get(), packet_.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
                return;
            }
            check(got, "The audio could not be encoded");
            av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            check(av_interleaved_write_frame(output_, packet_.get()),
                  "The audio file could not be written");
        }
    }

    AudioFileFormat format_;
    std::filesystem::path path_;
    AVFormatContext* output_ = nullptr;
    AVStream* stream_ = nullptr;
    std::unique_ptr<AVCodecContext, CodecCloser> codec_;
    std::unique_ptr<AVFrame, FrameCloser> frame_;
    std::unique_ptr<AVPacket, PacketCloser> packet_;
    std::vector<float> pending_;
    std::int64_t frames_ = 0;
    std::int64_t pts_ = 0;
    bool closed_ = false;
};

class FFmpegAudioFiles final : public AudioFiles {
public:
    std::unique_ptr<AudioFileWriter> createWriter(const std::filesystem::path& path,
                                                  const AudioFileFormat& format) override {
        if (format.container != AudioContainer::m4a || format.sampleRate < 1 ||
            format.channelCount == 0) {
            fail(AVERROR(EINVAL), "The audio file format is not supported");
        }
        return std::make_unique<AACWriter>(path, format);
    }
    std::unique_ptr<AudioFileReader> openReader(const std::filesystem::path& path) override {
        return std::make_unique<FFmpegReader>(path);
    }
};

class SystemAudioFiles final : public AudioFiles {
public:
    std::unique_ptr<AudioFileWriter> createWriter(const std::filesystem::path& path,
                                                  const AudioFileFormat& format) override {
        return format.container == AudioContainer::m4a ? media_->createWriter(path, format)
                                                       : pcm_->createWriter(path, format);
    }
    std::unique_ptr<AudioFileReader> openReader(const std::filesystem::path& path) override {
        try {
            return pcm_->openReader(path);
        } catch (const PlatformError& error) {
            if (!std::filesystem::exists(path)) {
                throw;
            }
            return media_->openReader(path);
        }
    }

private:
    std::unique_ptr<AudioFiles> pcm_ = makeSndfileAudioFiles();
    std::unique_ptr<AudioFiles> media_ = makeFFmpegAudioFiles();
};

} // namespace

std::unique_ptr<AudioFiles> makeFFmpegAudioFiles() {
    return std::make_unique<FFmpegAudioFiles>();
}
std::unique_ptr<AudioFiles> makeSystemAudioFiles() {
    return std::make_unique<SystemAudioFiles>();
}

} // namespace vell::platform
