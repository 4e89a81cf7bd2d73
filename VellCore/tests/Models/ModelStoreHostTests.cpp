#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Models/HostEnvironment.hpp"
#include "VellCore/Models/ModelStorageLocation.hpp"
#include "VellCore/Models/SystemModelStoreClock.hpp"
#include "VellCore/Models/WarmDecision.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <thread>

namespace vell {
namespace {

using testing::failsToDecode;
using testing::roundTrip;

// Sets an environment variable for one scope and restores it afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ModelStorageLocationTest, InstanceNameAndFolders) {
    EXPECT_EQ(ModelStorageLocation::instanceDirectoryName(), "Vell One");
    const ScopedVariable data("XDG_DATA_HOME", "/data/home/");
    EXPECT_EQ(ModelStorageLocation::modelsRoot(), "/data/home/Vell One/Models");

    std::thread([] { ModelStorageLocation::configure("Vell One Dev"); }).join();
    EXPECT_EQ(ModelStorageLocation::instanceDirectoryName(), "Vell One Dev");
    EXPECT_EQ(ModelStorageLocation::instanceRoot(), "/data/home/Vell One Dev");
    EXPECT_EQ(ModelStorageLocation::modelsRoot(), "/data/home/Vell One Dev/Models");
    ModelStorageLocation::configure(ModelStorageLocation::defaultDirectoryName);
}

TEST(ModelStorageLocationTest, StoreRootHonoursOnlyAnAbsoluteOverride) {
    const ScopedVariable home("HOME", "/home/ada");
    const ScopedVariable data("XDG_DATA_HOME", "relative/data"); // ignored: not absolute
    const struct {
        const char* override;
        const char* expected;
    } cases[] = {
        {"/srv/models/../vell/", "/srv/vell/Vell One/Models"},
        {"srv/models", "/home/ada/.local/share/Vell One/Models"},
        {"", "/home/ada/.local/share/Vell One/Models"},
        {nullptr, "/home/ada/.local/share/Vell One/Models"},
    };
    for (const auto& c : cases) {
        const ScopedVariable root("VELL_MODEL_ROOT", c.override);
        EXPECT_EQ(ModelStorageLocation::storeModelsRoot(), c.expected)
            << (c.override ? c.override : "(unset)");
    }
    // The convenience folders never read the override.
    const ScopedVariable root("VELL_MODEL_ROOT", "/srv/models");
    EXPECT_EQ(ModelStorageLocation::modelsRoot(), "/home/ada/.local/share/Vell One/Models");
}

TEST(SystemModelStoreClockTest, NowIsTheWallClockAndShortSleepsReturnAtOnce) {
    SystemModelStoreClock clock;
    EXPECT_NEAR(clock.now(), static_cast<double>(std::time(nullptr)) - 978307200.0, 2.0);
    for (double seconds : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        ManualExecutor main;
        auto sleep = spawn(main, clock.sleep(seconds));
        main.runUntilIdle();
        ASSERT_TRUE(sleep.isDone()) << seconds;
        EXPECT_NO_THROW(sleep.result());
    }
}

TEST(SystemModelStoreClockTest, CancellingALongSleepEndsIt) {
    SystemModelStoreClock clock;
    auto sleep = spawn(sharedThreadPool(), clock.sleep(60));
    sleep.cancel();
    EXPECT_THROW(blockingWait(sleep), CancellationError);
}

TEST(WarmDecisionTest, FirstDifferenceNamesTheReason) {
    const WarmKey key{"vell.silero-vad-v6", "r1", "/m/VAD/silero", "6.1.0 #1", "cpuOnly"};
    const auto changed = [&](auto edit) {
        WarmKey other = key;
        edit(other);
        return WarmRecord{other, Date(10), 1.5};
    };
    const struct {
        const char* name;
        bool installed, loginItem;
        std::optional<WarmRecord> record;
        WarmDecision expected;
    } cases[] = {
        {"not installed",
         false,
         true,
         WarmRecord{key, Date(10), 1.5},
         {false, WarmReason::notInstalled, std::nullopt}},
        {"login item",
         true,
         true,
         WarmRecord{key, Date(10), 1.5},
         {false, WarmReason::launchedByLoginItem, std::nullopt}},
        {"never warmed", true, false, std::nullopt, {true, WarmReason::neverWarmed, std::nullopt}},
        {"same key",
         true,
         false,
         WarmRecord{key, Date(10), 1.5},
         {false, WarmReason::alreadyWarm, 1.5}},
        {"os and asset",
         true,
         false,
         changed([](WarmKey& k) {
             k.osBuild = "6.2";
             k.assetRevision = "r0";
         }),
         {true, WarmReason::osBuildChanged, 1.5}},
        {"asset and path",
         true,
         false,
         changed([](WarmKey& k) {
             k.assetRevision = "r0";
             k.absolutePath = "/old";
         }),
         {true, WarmReason::assetChanged, 1.5}},
        {"path",
         true,
         false,
         changed([](WarmKey& k) { k.absolutePath = "/old"; }),
         {true, WarmReason::pathChanged, 1.5}},
        {"compute units",
         true,
         false,
         changed([](WarmKey& k) { k.computeUnits = "all"; }),
         {true, WarmReason::computeUnitsChanged, 1.5}},
        {"model identifier",
         true,
         false,
         changed([](WarmKey& k) { k.modelID = "x"; }),
         {true, WarmReason::computeUnitsChanged, 1.5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decideWarm(c.installed, c.loginItem, c.record, key), c.expected) << c.name;
    }
}

TEST(WarmRecordTest, JSON) {
    const WarmRecord record{{"m", "r", "/p", "b", "all"}, Date(757382400), 2.25};
    EXPECT_EQ(roundTrip(record), record);
    const auto json = testing::tree(record);
    for (const char* key : {"key", "warmedAt", "observedDuration"}) {
        EXPECT_TRUE(failsToDecode<WarmRecord>(testing::without(json, key),
                                              DecodingError::Kind::keyNotFound))
            << key;
    }
    EXPECT_TRUE(failsToDecode<WarmRecord>(testing::with(json, "observedDuration", "slow"),
                                          DecodingError::Kind::typeMismatch));
}

TEST(HostEnvironmentTest, OSReleaseNames) {
    const struct {
        const char* text;
        std::optional<std::string> expected;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
         "(bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"# comment\nNAME=Fedora\nVERSION_ID=40\n", "Fedora 40"},
        {"NAME='Arch Linux'\n", "Arch Linux"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"VERSION_ID=1\ngarbage line\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(osVersionFromOSRelease(c.text), c.expected) << c.text;
    }
    const HostEnvironment host = HostEnvironment::current();
    EXPECT_FALSE(host.osBuild.empty());
    EXPECT_FALSE(host.processorFamily.empty());
    EXPECT_GT(host.physicalMemoryBytes, 0);
    EXPECT_GT(host.processorCount, 0);
    EXPECT_EQ(host.macOSMajorVersion, 0);
}

TEST(HostEnvironmentTest, ManifestsTheHostCannotSatisfyAreRefused) {
    HostEnvironment linuxHost;
    HostEnvironment mac;
    mac.isAppleSilicon = true;
    mac.macOSMajorVersion = 15;
    mac.loadsCompiledModelBundles = true;
    const auto manifest = [](ModelArchitecture architecture, std::optional<std::int64_t> macOS,
                             std::optional<ModelRuntimeKind> runtime = std::nullopt) {
        ModelManifest m;
        m.modelID = "vell.parakeet-tdt-0.6b-v2";
        m.requiredArchitecture = architecture;
        m.minimumMacOSMajorVersion = macOS;
        m.runtimeKind = runtime;
        return m;
    };
    using E = ModelStoreError;
    const std::string bundle =
        "This model is a compiled model bundle that cannot run on this system.";
    const auto tensor = ModelRuntimeKind::mlx;
    const struct {
        const char* name;
        ModelManifest manifest;
        HostEnvironment host;
        std::optional<E> expected;
        std::string message;
    } cases[] = {
        {"compiled bundle on Linux", manifest(ModelArchitecture::any, std::nullopt), linuxHost,
         E::ModelUnsupported{"vell.parakeet-tdt-0.6b-v2", bundle}, bundle},
        {"compiled bundle wanting Apple silicon on Linux",
         manifest(ModelArchitecture::appleSilicon, 14), linuxHost,
         E::ModelUnsupported{"vell.parakeet-tdt-0.6b-v2", bundle}, bundle},
        {"tensor runtime wanting Apple silicon and macOS on Linux",
         manifest(ModelArchitecture::appleSilicon, 15, tensor), linuxHost, std::nullopt, ""},
        {"tensor runtime, no requirements", manifest(ModelArchitecture::any, std::nullopt, tensor),
         linuxHost, std::nullopt, ""},
        {"bundle host: any processor, no minimum", manifest(ModelArchitecture::any, std::nullopt),
         mac, std::nullopt, ""},
        {"bundle host: equal version passes", manifest(ModelArchitecture::appleSilicon, 15), mac,
         std::nullopt, ""},
        {"bundle host: newer version needed", manifest(ModelArchitecture::appleSilicon, 26), mac,
         E::UnsupportedOS{26, 15}, "This model requires macOS 26 or newer."},
        {"bundle host without Apple silicon", manifest(ModelArchitecture::appleSilicon, 14),
         [&] {
             HostEnvironment other = mac;
             other.isAppleSilicon = false;
             return other;
         }(),
         E::UnsupportedArchitecture{}, "This model requires Apple silicon."},
    };
    for (const auto& c : cases) {
        const auto failure = platformFailure(c.manifest, c.host);
        EXPECT_EQ(failure, c.expected) << c.name;
        if (failure && !c.message.empty()) {
            EXPECT_EQ(failure->errorDescription(), c.message) << c.name;
        }
    }
    EXPECT_EQ(HostEnvironment::current().runtime(ModelRuntimeKind::mlx).label, "CPU");
    EXPECT_TRUE(HostEnvironment::current().runtime(ModelRuntimeKind::coreML).unavailableReason);
}

} // namespace
} // namespace vell
