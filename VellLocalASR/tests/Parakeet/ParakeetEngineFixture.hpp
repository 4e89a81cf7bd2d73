#pragma once

// An engine over the scripted speech engine, on a manual executor and clock: the test decides
// when loads finish and runs every step itself.

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellLocalASR/Catalog/LocalASRModelCatalog.hpp"
#include "VellLocalASR/Parakeet/ParakeetEngine.hpp"
#include "VellPlatform/testing/SpeechEngine/FakeSpeechEngine.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vell::testing {

inline DictionaryTerm term(std::string canonical) {
    DictionaryTerm t;
    t.id = UUID::random();
    t.canonical = std::move(canonical);
    return t;
}

inline DictionarySnapshot dictionary(std::string revision, std::vector<std::string> canonicals) {
    DictionarySnapshot snapshot;
    snapshot.revision = std::move(revision);
    for (auto& canonical : canonicals) {
        snapshot.terms.push_back(term(std::move(canonical)));
    }
    return snapshot;
}

class ParakeetEngineFixture {
public:
    ManualExecutor executor;
    ManualClock clock{100};
    platform::testing::FakeSpeechEngine speech;
    std::shared_ptr<ParakeetEngine> engine;
    std::vector<ModelPreparationProgress> progress;

    explicit ParakeetEngineFixture(std::string_view id = ASRModelIDs::parakeetV2,
                                   bool auxiliary = true, bool turboBias = true) {
        make(id, auxiliary, turboBias);
    }

    void make(std::string_view id, bool auxiliary, bool turboBias) {
        auto made = LocalASRModelCatalog::makeEngine(
            id, std::filesystem::path("/models/parakeet"),
            auxiliary ? std::optional<std::filesystem::path>("/models/ctc") : std::nullopt,
            turboBias ? std::optional<std::filesystem::path>("/models/turbobias") : std::nullopt,
            environment());
        engine = std::dynamic_pointer_cast<ParakeetEngine>(made);
    }

    ParakeetEngine::Environment environment() {
        return {speech, executor, executor, clock, [] { return Date(700'000'000); }, &executor};
    }

    ModelPreparationProgressHandler recorder() {
        return [this](const ModelPreparationProgress& value) { progress.push_back(value); };
    }

    TaskHandle<void> prepare() { return spawn(executor, engine->prepare(recorder())); }

    TaskHandle<std::shared_ptr<ASRTranscriptionSession>> session(ASRSessionConfiguration config) {
        return spawn(executor, engine->prepareSession(std::move(config), recorder()));
    }

    template <class T> T run(Task<T> task) {
        auto handle = spawn(executor, std::move(task));
        executor.runUntilIdle();
        EXPECT_TRUE(handle.isDone());
        return handle.result();
    }

    std::shared_ptr<ParakeetSession> runSession(ASRSessionConfiguration config) {
        auto handle = session(std::move(config));
        executor.runUntilIdle();
        EXPECT_TRUE(handle.isDone());
        return std::dynamic_pointer_cast<ParakeetSession>(handle.result());
    }

    EngineReadiness readiness() { return run(engine->readiness()); }

    ~ParakeetEngineFixture() {
        if (engine) {
            run(engine->releaseResources());
        }
        executor.runUntilIdle();
    }
};

} // namespace vell::testing
