#pragma once

// What the Cohere engine and session tests share: an engine on a coordinator of its own, a model
// double that answers scripted decodes, a loader that can be held at its start, and real WAV
// files.

#include "VellCohereASR/Catalog/CohereASRModelCatalog.hpp"
#include "VellCohereASR/Engine/CohereASREngine.hpp"
#include "VellCohereASR/Engine/CohereASRSession.hpp"
#include "VellCohereRuntime/Errors/CohereTranscribeError.hpp"
#include "VellCohereRuntime/Fusion/CohereDictionaryFusion.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellMLXRuntime/testing/TestRuntime.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"
#include "VellPlatform/testing/Memory/FakePhysicalMemory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vell::testing {

// Answers each decode with `answer(call index, samples)`; records what it was given.
class ScriptedCohereModel final : public CohereTranscribing {
public:
    struct Call {
        std::size_t samples = 0;
        CohereLanguage language = CohereLanguage::english;
        bool withDictionary = false;
    };
    std::function<CohereDecodeResult(std::size_t, const std::vector<float>&)> answer =
        [](std::size_t, const std::vector<float>&) {
            return CohereDecodeResult{"hello", false, {}, 0};
        };

    CohereDecodeResult decode(const std::vector<float>& samples, CohereLanguage language,
                              std::shared_ptr<const CoherePreparedDictionary> dictionary,
                              std::int64_t maximumTokens, const std::function<bool()>&) override {
        EXPECT_EQ(maximumTokens, 512);
        std::lock_guard lock(mutex_);
        calls_.push_back({samples.size(), language, dictionary != nullptr});
        return answer(calls_.size() - 1, samples);
    }
    std::vector<Call> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::vector<Call> calls_;
};

// Holds loads at their start until released.
class LoadGate {
public:
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void arrive() {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_; });
    }
    void waitUntilEntered(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_ >= count; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int entered_ = 0;
};

// A prepared dictionary of the given terms over a small graph (the engine passes it through).
inline std::shared_ptr<const CoherePreparedDictionary>
fakeDictionary(std::vector<std::string> terms, std::int64_t skipped = 0) {
    auto graph = std::make_shared<PhraseBoostingGraph>(
        std::vector<PhraseInput>{{{1, 2}, std::nullopt, 1.0f}}, PhraseBoostingSettings{},
        std::function<bool()>{});
    return std::make_shared<CoherePreparedDictionary>(graph, std::move(terms), skipped, 8, 7, 1.0f);
}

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

class CohereEngineTest : public ::testing::Test {
protected:
    CohereEngineTest()
        : coordinator(sharedThreadPool(), cache, memory), files(platform::makeSndfileAudioFiles()) {
    }

    // With a loader and a dictionary builder given, those run in place of the doubles.
    std::shared_ptr<CohereASREngine>
    makeEngine(CohereASREngine::Loader realLoader = {},
               CohereASREngine::DictionaryPreparer realPreparer = {},
               std::filesystem::path directory = {}) {
        CohereASREngine::Environment environment{
            CohereRuntimeAccess::on(coordinator),
            [this](const std::filesystem::path&,
                   const std::function<bool()>&) -> std::shared_ptr<CohereTranscribing> {
                ++loads;
                gate.arrive();
                if (loadFailure) {
                    std::rethrow_exception(loadFailure);
                }
                return model;
            },
            [this](const std::filesystem::path&, const std::vector<std::string>& terms,
                   const std::vector<float>& weights, float alpha, const std::function<bool()>&)
                -> std::shared_ptr<const CoherePreparedDictionary> {
                ++dictionaryBuilds;
                lastAlpha = alpha;
                lastWeights = weights;
                if (dictionaryFailure) {
                    std::rethrow_exception(dictionaryFailure);
                }
                return fakeDictionary(terms, skippedTerms);
            },
            *files, sharedThreadPool()};
        if (realLoader) {
            environment.loader = std::move(realLoader);
        }
        if (realPreparer) {
            environment.dictionaryPreparer = std::move(realPreparer);
        }
        return std::make_shared<CohereASREngine>(
            *CohereASRModelCatalog::descriptor(ASRModelIDs::cohereTranscribeMLX5Bit),
            directory.empty() ? folder.path() : directory, std::move(environment));
    }

    CapturedAudioArtifact audioFile(const std::string& name, const std::vector<float>& samples) {
        const auto path = folder.path() / (name + ".wav");
        platform::AudioFileFormat format;
        format.container = platform::AudioContainer::wav;
        format.sampleRate = 16000;
        auto writer = files->createWriter(path, format);
        if (!samples.empty()) {
            writer->write(samples);
        }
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
    static std::vector<float> tone(std::size_t n) {
        std::vector<float> samples(n);
        for (std::size_t i = 0; i < n; ++i) {
            samples[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
        }
        return samples;
    }
    EngineReadiness readiness(CohereASREngine& engine) { return blockingWait(engine.readiness()); }

    TemporaryFolder folder;
    CountingBufferCache cache;
    platform::testing::FakePhysicalMemory memory{32ull << 30};
    MLXRuntimeCoordinator coordinator;
    std::unique_ptr<platform::AudioFiles> files;
    RuntimeDrain drain{coordinator};
    std::shared_ptr<ScriptedCohereModel> model = std::make_shared<ScriptedCohereModel>();
    std::atomic<int> loads{0};
    std::atomic<int> dictionaryBuilds{0};
    float lastAlpha = 0;
    std::vector<float> lastWeights;
    std::int64_t skippedTerms = 0;
    std::exception_ptr loadFailure;
    std::exception_ptr dictionaryFailure;
    LoadGate gate;
};

} // namespace vell::testing
