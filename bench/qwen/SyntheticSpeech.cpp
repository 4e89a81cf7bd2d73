#include "bench/qwen/SyntheticSpeech.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>

extern char** environ;

namespace vell::bench {

namespace {

constexpr int kRate = 16000;

// About 40 words: a dictation of 14 s at espeak-ng's default pace.
constexpr const char* kText = "Please schedule the quarterly planning meeting for next Tuesday at "
                              "ten in the morning, invite the whole "
                              "design team, and remind everyone to bring their notes on the new "
                              "onboarding flow and the updated budget "
                              "figures for the second half of the year.";

// Runs a program with an argument vector (no shell); true when it exits with status 0.
bool run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::uint32_t readU32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint16_t readU16(const char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Samples of a 16 kHz mono 16-bit PCM WAV, or nothing when the file is not one.
std::optional<std::vector<float>> readWav(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    bool formatOK = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = readU32(bytes.data() + at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size())
            return std::nullopt;
        if (id == "fmt " && size >= 16) {
            const char* f = bytes.data() + body;
            formatOK = readU16(f) == 1 && readU16(f + 2) == 1 && readU32(f + 4) == kRate &&
                       readU16(f + 14) == 16;
        } else if (id == "data" && formatOK) {
            std::vector<float> samples(size / 2);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                samples[i] = static_cast<float>(
                                 static_cast<std::int16_t>(readU16(bytes.data() + body + 2 * i))) /
                             32768.0f;
            }
            return samples;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

std::vector<float> chirp(std::size_t count) {
    std::mt19937 generator(1);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // A rising tone that restarts every second, with syllable-like loudness.
        const double within = std::fmod(t, 1.0);
        const double envelope = 0.5 + 0.5 * std::sin(2.0 * M_PI * 4.0 * t);
        samples[i] = static_cast<float>(0.3 * envelope *
                                        std::sin(2.0 * M_PI * (150.0 + 300.0 * within) * within)) +
                     noise(generator);
    }
    return samples;
}

} // namespace

SyntheticSpeech syntheticSpeech(double seconds, const std::filesystem::path& folder) {
    const auto count = static_cast<std::size_t>(std::llround(seconds * kRate));
    const std::filesystem::path spoken = folder / "speech-raw.wav";
    const std::filesystem::path wav = folder / "speech-16k.wav";
    const std::string length = std::to_string(seconds);
    // Pad with silence, then cut: the file is exactly `seconds` long whatever the voice's pace.
    if (run({"espeak-ng", "-w", spoken.string(), kText}) &&
        run({"sox", spoken.string(), "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer",
             wav.string(), "pad", "0", length, "trim", "0", length})) {
        if (auto samples = readWav(wav); samples && !samples->empty()) {
            samples->resize(count, 0.0f);
            return {std::move(*samples), "espeak-ng + sox"};
        }
    }
    return {chirp(count), "chirp"};
}

} // namespace vell::bench
