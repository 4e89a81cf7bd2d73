#pragma once

// What the engine and session tests share: tiny model folders the real loader reads, an engine
// on a lease of its own with a loader that can be held at its start, and real WAV files.

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellCore/testing/Waiting.hpp"
#include "VellMLXRuntime/testing/TestRuntime.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"
#include "VellPlatform/testing/Memory/FakePhysicalMemory.hpp"
#include "VellQwenASR/Catalog/QwenASRModelCatalog.hpp"
#include "VellQwenASR/Engine/QwenASREngine.hpp"
#include "VellQwenRuntime/testing/TinyModel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vell::testing {

// A model folder with `decoder` as the text decoder, written once per test program.
inline const std::filesystem::path& tinyModelFolder(const TensorMap& decoder) {
    static std::mutex mutex;
    static std::map<const TensorMap*, std::unique_ptr<TemporaryFolder>> folders;
    std::lock_guard lock(mutex);
    auto& folder = folders[&decoder];
    if (!folder) {
        folder = std::make_unique<TemporaryFolder>();
        writeTinyModelFolder(folder->path(), decoder);
    }
    return folder->path();
}

// Holds the first `held` loads at their start until `releaseOne` lets them go, in order.
class LoadGate {
public:
    void hold(int count) {
        std::lock_guard lock(mutex_);
        held_ = count;
    }
    void arrive() {
        std::unique_lock lock(mutex_);
        const int index = entered_++;
        changed_.notify_all();
        changed_.wait(lock, [&] { return index >= held_ || index < released_; });
    }
    void waitUntilEntered(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_ >= count; });
    }
    void releaseOne() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    int entered() {
        std::lock_guard lock(mutex_);
        return entered_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    int entered_ = 0;
    int released_ = 0;
};

// Progress reports, kept in order; the engine may report from any thread.
class ProgressLog {
public:
    ModelPreparationProgressHandler handler() {
        return [this](const ModelPreparationProgress& progress) {
            std::lock_guard lock(mutex_);
            reports_.push_back(progress);
        };
    }
    std::vector<ModelPreparationProgress> reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    std::mutex mutex_;
    std::vector<ModelPreparationProgress> reports_;
};

inline ModelPreparationProgress progress(std::optional<double> fraction,
                                         ModelPreparationPhase phase, std::string message) {
    ModelPreparationProgress value;
    value.fractionCompleted = fraction;
    value.phase = phase;
    value.message = std::move(message);
    return value;
}

// The VellError a call throws; fails the test when it throws something else or nothing.
template <class Call> VellError vellErrorOf(Call&& call) {
    try {
        call();
    } catch (const VellError& error) {
        return error;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "not a VellError: " << error.what();
        throw;
    }
    ADD_FAILURE() << "no error";
    return VellError::emptyTranscript();
}

class QwenEngineTest : public ::testing::Test {
protected:
    QwenEngineTest()
        : coordinator(sharedThreadPool(), cache, memory), files(platform::makeSndfileAudioFiles()) {
    }

    // An engine for the catalogued model `id` over `directory`, loading the tiny sizes through
    // the real loader.
    std::shared_ptr<QwenASREngine>
    makeEngine(const std::filesystem::path& directory,
               std::string_view id = ASRModelIDs::qwen3ASRZeroPoint6BMLX8Bit,
               Executor& background = sharedThreadPool()) {
        QwenASREngine::Environment environment{
            coordinator, *files,
            [this](const std::string&, const std::filesystem::path& folder,
                   const Qwen3ASRModel::ProgressHandler& report) {
                ++loads;
                gate.arrive();
                return Qwen3ASRModel::load(tinyModelEncoderConfig(), tinyModelDecoderConfig(),
                                           folder, report);
            },
            background};
        return std::make_shared<QwenASREngine>(
            *QwenASRModelCatalog::descriptor(id), directory,
            std::string(*QwenASRModelCatalog::engineRepository(id)), std::move(environment));
    }

    std::shared_ptr<QwenASREngine>
    craftedEngine(std::string_view id = ASRModelIDs::qwen3ASRZeroPoint6BMLX8Bit) {
        return makeEngine(tinyModelFolder(craftedDecoderCheckpoint()), id);
    }

    // A mono 16 kHz WAV file of `samples` speech-like samples.
    CapturedAudioArtifact audioFile(std::int64_t samples) {
        return audioFile("audio-" + std::to_string(samples),
                         syntheticAudio(static_cast<std::size_t>(samples)));
    }
    // A mono 16 kHz WAV file `name`.wav of these samples.
    CapturedAudioArtifact audioFile(const std::string& name, const std::vector<float>& samples) {
        const auto path = folder / (name + ".wav");
        platform::AudioFileFormat format;
        format.container = platform::AudioContainer::wav;
        format.sampleRate = 16000;
        auto writer = files->createWriter(path, format);
        if (!samples.empty())
            writer->write(samples);
        writer->close();
        CapturedAudioArtifact artifact;
        artifact.id = ArtifactID{UUID::random()};
        artifact.sessionID = SessionID{UUID::random()};
        artifact.fileURL = URL::fileURL(path.string());
        artifact.duration = static_cast<double>(samples.size()) / 16000.0;
        artifact.sampleRate = 16000;
        artifact.channelCount = 1;
        return artifact;
    }

    EngineReadiness readiness(QwenASREngine& engine) { return blockingWait(engine.readiness()); }
    void waitForIdleRuntime() { testing::waitForIdleRuntime(coordinator); }

    TemporaryFolder folder;
    CountingBufferCache cache;
    platform::testing::FakePhysicalMemory memory{32ull << 30};
    MLXRuntimeCoordinator coordinator;
    std::unique_ptr<platform::AudioFiles> files;
    RuntimeDrain drain{coordinator};
    std::atomic<int> loads{0};
    LoadGate gate;
};

} // namespace vell::testing
