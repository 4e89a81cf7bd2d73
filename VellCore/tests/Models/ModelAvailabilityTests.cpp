#include "VellCore/Models/ModelAvailability.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vell {
namespace {

using E = ModelStoreError;
using S = ModelAssetState;
using Event = ModelAvailabilityEvent;

const std::string model = "vell.parakeet-tdt-0.6b-v2";
const WarmKey oldKey{model, "r1", "/m/ASR/p", "23A344", "all"};
const WarmKey newKey{model, "r2", "/m/ASR/p", "23A344", "all"};
const DownloadProgress halfway{50, 100, 9.5, 1, 2};
const E coreMLError = E::CoreMLLoad{"oops", "all", std::nullopt};
const E runtimeError = E::RuntimeLoad{"mlx", "oom", std::nullopt};
const E transportError = E::Transport{-1009, true};

Event install(InstallEvent::Kind kind) {
    return Event::install(InstallEvent{model, "r2", UUID::random(), std::move(kind), std::nullopt});
}
Event warm(WarmEvent::Kind kind) {
    return Event::warm(WarmEvent{model, UUID::random(), kind});
}
Event observed(S state, Date at = Date(5)) {
    return Event::observed(model, std::move(state), at);
}

// One record of every state, each with both optional fields set.
std::vector<S> everyState() {
    return {S::absent(),     S::downloading(halfway),  S::staged(), S::cold(), S::warming(Date(7)),
            S::warm(oldKey), S::failed(transportError)};
}

ModelAvailabilityMap mapWith(const S& state) {
    ModelAvailabilityMap map;
    map.set(model, ModelAvailability{model, state, Date(1), 2.5});
    return map;
}

S reduced(const S& state, const Event& event) {
    return ModelAvailabilityReducer::reduce(mapWith(state), event).state(model);
}

// The rows of the transition table: one expected state per starting state of `everyState`.
struct Row {
    const char* name;
    Event event;
    std::vector<S> expected;
};

TEST(ModelAvailabilityReducerTest, TransitionTable) {
    const S p0 = S::downloading(DownloadProgress{});
    const S began = S::downloading(DownloadProgress{0, 571000000, std::nullopt, 0, 12});
    const S prog = S::downloading(halfway);
    const S absent = S::absent(), staged = S::staged(), cold = S::cold();
    const S warming9 = S::warming(Date(9)), warmNew = S::warm(newKey), warmOld = S::warm(oldKey);
    const S failedT = S::failed(transportError), failedR = S::failed(runtimeError);
    const S start[] = {absent, prog, staged, cold, S::warming(Date(7)), warmOld, failedT};
    const auto same = [&](int i) { return start[i]; };
    const Row rows[] = {
        {"queued", install(InstallEvent::Kind::queued()), {p0, p0, p0, p0, p0, p0, p0}},
        {"began",
         install(InstallEvent::Kind::began(571000000, 12)),
         {began, began, began, began, began, began, began}},
        {"progressed",
         install(InstallEvent::Kind::progressed(halfway)),
         {prog, prog, prog, prog, prog, prog, prog}},
        {"verifying",
         install(InstallEvent::Kind::verifying()),
         {staged, staged, staged, staged, staged, staged, staged}},
        {"promoted",
         install(InstallEvent::Kind::promoted("/m/ASR/p")),
         {cold, cold, cold, cold, cold, cold, cold}},
        // An install failure stays failed even with a runtime load error.
        {"install failed",
         install(InstallEvent::Kind::failed(runtimeError)),
         {failedR, failedR, failedR, failedR, failedR, failedR, failedR}},
        {"cancelled",
         install(InstallEvent::Kind::cancelled()),
         {absent, absent, absent, same(3), same(4), same(5), absent}},
        {"warm began",
         warm(WarmEvent::Kind::began(WarmReason::neverWarmed, Date(9))),
         {same(0), same(1), same(2), warming9, warming9, warming9, same(6)}},
        {"warm ready",
         warm(WarmEvent::Kind::ready(newKey, 1.25, true)),
         {warmNew, warmNew, warmNew, warmNew, warmNew, warmNew, warmNew}},
        {"warm failed coreML",
         warm(WarmEvent::Kind::failed(coreMLError)),
         {cold, cold, cold, cold, cold, cold, cold}},
        {"warm failed transport",
         warm(WarmEvent::Kind::failed(transportError)),
         {failedT, failedT, failedT, failedT, failedT, failedT, failedT}},
        {"warm skipped",
         warm(WarmEvent::Kind::skipped(WarmReason::alreadyWarm)),
         {same(0), same(1), same(2), same(3), same(4), same(5), same(6)}},
        {"observed absent",
         observed(absent),
         {absent, same(1), same(2), absent, same(4), absent, absent}},
        {"observed staged",
         observed(staged),
         {staged, same(1), same(2), staged, same(4), staged, staged}},
        {"observed cold", observed(cold), {cold, same(1), same(2), cold, same(4), warmOld, cold}},
        {"loadFailed runtime",
         Event::loadFailed(model, runtimeError),
         {cold, cold, cold, cold, cold, cold, cold}},
        {"loadFailed other", Event::loadFailed(model, E::IncompleteInstall{{"a.bin"}}),
         std::vector<S>(7, S::failed(E::IncompleteInstall{{"a.bin"}}))},
        {"removed", Event::removed(model), std::vector<S>(7, absent)},
    };
    const std::vector<S> states = everyState();
    for (const Row& row : rows) {
        ASSERT_EQ(row.expected.size(), states.size()) << row.name;
        for (std::size_t i = 0; i < states.size(); ++i) {
            EXPECT_EQ(reduced(start[i], row.event), row.expected[i])
                << row.name << " on state " << static_cast<int>(start[i].kind());
        }
    }
}

TEST(ModelAvailabilityReducerTest, TimesAndDurations) {
    const struct {
        const char* name;
        Event event;
        std::optional<Date> lastVerifiedAt;
        std::optional<double> warmDuration;
    } cases[] = {
        {"observed sets the check time", observed(S::cold(), Date(42)), Date(42), 2.5},
        {"ready sets the duration", warm(WarmEvent::Kind::ready(newKey, 0.75, false)), Date(1),
         0.75},
        {"removed clears the duration only", Event::removed(model), Date(1), std::nullopt},
        {"load failure keeps both", Event::loadFailed(model, coreMLError), Date(1), 2.5},
        {"install keeps both", install(InstallEvent::Kind::queued()), Date(1), 2.5},
    };
    for (const auto& c : cases) {
        const ModelAvailability record =
            ModelAvailabilityReducer::reduce(mapWith(S::warm(oldKey)), c.event)[model];
        EXPECT_EQ(record.lastVerifiedAt, c.lastVerifiedAt) << c.name;
        EXPECT_EQ(record.observedWarmDuration, c.warmDuration) << c.name;
    }
}

TEST(ModelAvailabilityReducerTest, LifeOfAModel) {
    const std::vector<Event> events = {
        install(InstallEvent::Kind::queued()),
        install(InstallEvent::Kind::began(100, 2)),
        install(InstallEvent::Kind::progressed(halfway)),
        install(InstallEvent::Kind::verifying()),
        install(InstallEvent::Kind::promoted("/m/ASR/p")),
        warm(WarmEvent::Kind::began(WarmReason::neverWarmed, Date(3))),
        warm(WarmEvent::Kind::ready(newKey, 4, true)),
    };
    const std::vector<S> expected = {
        S::downloading(DownloadProgress{}),
        S::downloading(DownloadProgress{0, 100, std::nullopt, 0, 2}),
        S::downloading(halfway),
        S::staged(),
        S::cold(),
        S::warming(Date(3)),
        S::warm(newKey),
    };
    ModelAvailabilityMap map;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const ModelAvailabilityMap before = map;
        map = ModelAvailabilityReducer::reduce(map, events[i]);
        EXPECT_EQ(map.state(model), expected[i]) << "after event " << i;
        EXPECT_EQ(before.entries.size(), i == 0 ? 0u : 1u) << "the argument map is not changed";
    }
    EXPECT_EQ(map[model].observedWarmDuration, 4.0);
}

TEST(ModelAvailabilityMapTest, UnknownModelsAndBusyList) {
    const ModelAvailabilityMap empty;
    EXPECT_EQ(empty["x"], (ModelAvailability{"x", S::absent(), std::nullopt, std::nullopt}));
    EXPECT_TRUE(empty.entries.empty()) << "reading never adds";

    // Even an event that changes nothing records the model.
    const ModelAvailabilityMap after = ModelAvailabilityReducer::reduce(
        empty, warm(WarmEvent::Kind::skipped(WarmReason::launchedByLoginItem)));
    EXPECT_NE(after, empty);
    EXPECT_EQ(after[model], (ModelAvailability{model, S::absent(), std::nullopt, std::nullopt}));

    ModelAvailabilityMap map;
    map.set("vell.silero-vad-v6",
            {"vell.silero-vad-v6", S::warming(Date(1)), std::nullopt, std::nullopt});
    map.set(model, {model, S::downloading(halfway), std::nullopt, std::nullopt});
    map.set("a.cold", {"a.cold", S::cold(), std::nullopt, std::nullopt});
    map.set("b.staged", {"b.staged", S::staged(), std::nullopt, std::nullopt});
    EXPECT_EQ(map.busyModelIDs(),
              (std::vector<std::string>{"b.staged", model, "vell.silero-vad-v6"}));
    EXPECT_TRUE(empty.busyModelIDs().empty());

    map.modify("a.cold", [](ModelAvailability& record) { record.observedWarmDuration = 3; });
    EXPECT_EQ(map["a.cold"].observedWarmDuration, 3.0);
    EXPECT_EQ(map.state("a.cold"), S::cold());
}

TEST(CaptureVerdictTest, ChecksInOrder) {
    using Q = ModelAvailabilityReducer::VerdictQuery;
    const Q ok{.modelID = model,
               .descriptorExists = true,
               .unavailableReason = std::nullopt,
               .minimumMacOSMajorVersion = 15,
               .hostMacOSMajorVersion = 15,
               .language = "English",
               .supportsLanguage = true};
    const auto change = [&](auto edit) {
        Q query = ok;
        edit(query);
        return query;
    };
    const struct {
        const char* name;
        Q query;
        S state;
        CaptureVerdict expected;
    } cases[] = {
        {"no descriptor beats a warm model", change([](Q& q) {
             q.descriptorExists = false;
             q.unavailableReason = "No";
         }),
         S::warm(oldKey), CaptureVerdict::refuse(E::ManifestUnavailable{model})},
        {"unavailable reason before the OS", change([](Q& q) {
             q.unavailableReason = "Needs a GPU.";
             q.hostMacOSMajorVersion = 14;
         }),
         S::warm(oldKey), CaptureVerdict::refuse(E::ModelUnsupported{model, "Needs a GPU."})},
        {"older OS before language", change([](Q& q) {
             q.hostMacOSMajorVersion = 14;
             q.supportsLanguage = false;
         }),
         S::warm(oldKey), CaptureVerdict::refuse(E::UnsupportedOS{15, 14})},
        {"language", change([](Q& q) {
             q.language = "Korean";
             q.supportsLanguage = false;
         }),
         S::warm(oldKey), CaptureVerdict::refuse(E::LanguageUnsupported{model, "Korean"})},
        {"warm", ok, S::warm(oldKey), CaptureVerdict::proceed()},
        {"cold", ok, S::cold(), CaptureVerdict::proceed()},
        {"no minimum", change([](Q& q) { q.minimumMacOSMajorVersion.reset(); }), S::cold(),
         CaptureVerdict::proceed()},
        {"downloading", ok, S::downloading(halfway),
         CaptureVerdict::refuse(E::ModelStillDownloading{model})},
        {"staged", ok, S::staged(), CaptureVerdict::refuse(E::ModelStillDownloading{model})},
        {"warming", ok, S::warming(Date(2)), CaptureVerdict::refuse(E::ModelNotLoaded{model})},
        {"absent", ok, S::absent(), CaptureVerdict::refuse(E::IncompleteInstall{{model}})},
        {"failed", ok, S::failed(transportError), CaptureVerdict::refuse(transportError)},
    };
    for (const auto& c : cases) {
        const CaptureVerdict verdict = ModelAvailabilityReducer::verdict(c.query, mapWith(c.state));
        EXPECT_EQ(verdict, c.expected) << c.name;
        EXPECT_EQ(verdict.allowsRecording(), c.expected == CaptureVerdict::proceed()) << c.name;
    }
    // A model the map has never heard of.
    EXPECT_EQ(ModelAvailabilityReducer::verdict(ok, ModelAvailabilityMap{}),
              CaptureVerdict::refuse(E::IncompleteInstall{{model}}));
}

} // namespace
} // namespace vell
