#pragma once

// The availability center over real actors in a temporary store: the installer downloads from
// a model hub on 127.0.0.1, the registry and warmer read a manual clock, the warmer drives a
// fake engine, and the center's main thread is a manual executor the test drains.

#include "VellModelStore/Center/ModelAvailabilityCenter.hpp"

#include "VellModelStore/Jobs/TranscriptionJobStore.hpp"
#include "VellModelStore/Registry/AvailabilityRegistry.hpp"
#include "VellModelStore/Warmer/ModelWarmer.hpp"
#include "VellModelStore/tests/ModelHub.hpp"
#include "VellModelStore/tests/TestSupport.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace vell {
// States read as their names in failure messages.
inline void PrintTo(ModelAssetState::Case state, std::ostream* out) {
    static constexpr const char* names[] = {"absent",  "downloading", "staged", "cold",
                                            "warming", "warm",        "failed"};
    *out << names[static_cast<int>(state)];
}
} // namespace vell

namespace vell::center_test {

// Loads nothing. Records the models it is asked to warm, in order; fails for the models in
// `failing` (with `failure`); holds every warm-up while `hold` is set until `release`.
class FakeEngineWarmer final : public ModelWarming {
public:
    Task<void> warm(URL directory, ModelManifest manifest) override;

    std::vector<std::string> warmed();
    void failFor(const std::string& modelID, std::exception_ptr failure);
    void holdWarmUps();
    void release();

private:
    std::mutex mutex_;
    std::vector<std::string> warmed_;
    std::map<std::string, std::exception_ptr> failures_;
    std::shared_ptr<OneShot<void>> gate_;
};

// The error of a recognition runtime above the model store, classified by that runtime's module
// (registered as a program registers it): `busy` is an expected outcome, `weights` a failure
// with a reason of its own.
class RuntimeError : public Error {
public:
    enum class Case { busy, weights };
    explicit RuntimeError(Case errorCase) : Error("runtime error"), case_(errorCase) {}
    Case errorCase() const { return case_; }

private:
    Case case_;
};
std::optional<DiagnosticCause> runtimeErrorCause(const std::exception& error);

struct Logged {
    std::string kind, detail;
    friend bool operator==(const Logged&, const Logged&) = default;
};

class CenterFixture : public ::testing::Test {
protected:
    CenterFixture();
    ~CenterFixture() override;

    // A model of one file "<id>.bin" that the hub serves, coupled to `resources` (in order).
    ModelManifest model(const std::string& id, std::vector<std::string> resources = {},
                        std::optional<ModelRuntimeKind> runtime = std::nullopt);
    // The model's files and marker in its live folder, as a finished install leaves them.
    void installOnDisk(const ModelManifest& manifest);
    std::filesystem::path liveFolder(const ModelManifest& manifest) const;

    // A center over the given manifests (as an override) and fresh actors; the previous center
    // is shut down first.
    std::shared_ptr<ModelAvailabilityCenter>
    makeCenter(const std::vector<ModelManifest>& manifests);
    // makeCenter, start, and settle.
    std::shared_ptr<ModelAvailabilityCenter>
    startedCenter(const std::vector<ModelManifest>& manifests, bool launchedByLoginItem = false);

    // Runs the main executor until `done` holds, letting the actors' threads work in between;
    // false after ten seconds without it.
    bool pumpUntil(const std::function<bool()>& done);
    // Runs the main executor until nothing has run on it for a tenth of a second.
    void settle();
    // The owner's last call to the current center, run to its end.
    void shutDownCenter();
    // Runs `task` on the main executor to its end and gives its value.
    template <class T> T run(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        EXPECT_TRUE(pumpUntil([&] { return handle.isDone(); }));
        return handle.result();
    }

    // An empty store, reports, calls and log for the next scenario of a table.
    void freshStore();

    ModelAssetState::Case stateOf(const std::string& id) const;
    // Applies one event to the registry and lets the center publish it.
    void apply(ModelAvailabilityEvent event);
    std::vector<Logged> logged(std::string_view kind);
    std::vector<std::string> loggedKinds();

    // Declared first, so it goes last: every center is shut down before the fixture ends.
    ManualExecutor main;
    std::unique_ptr<modelstore_test::TemporaryFolder> folder =
        std::make_unique<modelstore_test::TemporaryFolder>();
    ModelStorePaths paths{folder->path(), "Vell One"};
    modelstore_test::ModelHub hub;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(800'000'000);
    std::shared_ptr<FakeEngineWarmer> engine = std::make_shared<FakeEngineWarmer>();
    ModelAvailabilityCenter::Actors actors;
    std::shared_ptr<ModelAvailabilityCenter> center;
    int runPendingJobsCalls = 0;
    std::vector<DiagnosticFailure> reports;

private:
    // Shared with the actors, whose threads may still log after a test has ended.
    struct LogSink {
        std::mutex mutex;
        std::vector<Logged> lines;
    };
    std::shared_ptr<LogSink> log_ = std::make_shared<LogSink>();
};

} // namespace vell::center_test
