#pragma once

// Reading and writing audio files: CAF and WAV of 16-bit integer or 32-bit float samples, AAC
// in an MPEG-4 (.m4a) file, and reading any format the media libraries know. Linux backends:
// libsndfile (PCM) and FFmpeg (AAC, other formats). Test double: testing/Audio/FaultyAudioFiles,
// which fails on demand. A writer or reader is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace vell::platform {

// m4a always holds AAC; `sampleType` then describes only what the writer is handed.
enum class AudioContainer { caf, wav, m4a };
enum class AudioSampleType { int16, float32 };

struct AudioFileFormat {
    AudioContainer container = AudioContainer::caf;
    double sampleRate = 48000;
    std::uint32_t channelCount = 1;
    AudioSampleType sampleType = AudioSampleType::int16;
    // Bits per second of a compressed encoding (m4a); 0 for PCM.
    std::int64_t bitRate = 0;
};

class AudioFileWriter {
public:
    virtual ~AudioFileWriter() = default;
    virtual const AudioFileFormat& format() const = 0;
    // Appends interleaved frames. Floats are stored with clipping at full scale (never wrapped).
    // Throws PlatformError; the header on disk always describes what was written so far, so a
    // file cut off by a crash stays readable up to its last write.
    virtual void write(std::span<const float> samples) = 0;
    virtual void write(std::span<const std::int16_t> samples) = 0;
    virtual std::int64_t framesWritten() const = 0;
    // Flushes and closes; throws PlatformError. Later calls do nothing.
    virtual void close() = 0;
};

class AudioFileReader {
public:
    virtual ~AudioFileReader() = default;
    virtual double sampleRate() const = 0;
    virtual std::uint32_t channelCount() const = 0;
    virtual std::int64_t frameCount() const = 0;
    // Reads up to out.size() / channelCount frames of interleaved floats; returns the frames
    // read (0 at the end). Throws PlatformError.
    virtual std::size_t read(std::span<float> out) = 0;
    // The stored encoding as a four-character code ('lpcm' = 1819304813 for linear PCM) and
    // its frames per packet (1 for PCM).
    virtual std::uint32_t formatIdentifier() const = 0;
    virtual std::uint32_t framesPerPacket() const = 0;
    // Moves the read position to `frame` (clamped to the length). Throws PlatformError.
    virtual void seek(std::int64_t frame) = 0;
};

class AudioFiles {
public:
    virtual ~AudioFiles() = default;
    // Creates (or replaces) the file. Throws PlatformError.
    virtual std::unique_ptr<AudioFileWriter> createWriter(const std::filesystem::path& path,
                                                          const AudioFileFormat& format) = 0;
    // Throws PlatformError when the file is missing or not a readable audio file.
    virtual std::unique_ptr<AudioFileReader> openReader(const std::filesystem::path& path) = 0;
};

// PCM files only (CAF and WAV, and the other formats libsndfile reads).
std::unique_ptr<AudioFiles> makeSndfileAudioFiles();
// AAC in MPEG-4 written, any audio format FFmpeg knows read.
std::unique_ptr<AudioFiles> makeFFmpegAudioFiles();
// The application's files: PCM through libsndfile, AAC through FFmpeg, and reading through
// libsndfile first and FFmpeg for what it cannot open.
std::unique_ptr<AudioFiles> makeSystemAudioFiles();

} // namespace vell::platform
