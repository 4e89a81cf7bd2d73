// Capture verdicts, download progress, load-failure reports and the readiness line's names.

#include "VellModelStore/tests/Center/CenterFixture.hpp"

#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Models/ModelIDs.hpp"

#include <algorithm>
#include <stdexcept>

namespace vell::center_test {
namespace {

using State = ModelAssetState::Case;
using E = ModelStoreError;

class CenterVerdicts : public CenterFixture {
protected:
    CenterVerdicts() {
        asr = model("vell.asr", {"vell.booster"});
        booster = model("vell.booster");
        tensor = model("vell.tensor", {}, ModelRuntimeKind::mlx);
    }
    static ASRModelDescriptor descriptor() {
        ASRModelDescriptor d;
        d.displayName = "Fast English";
        d.languages = {"en", "de"};
        return d;
    }
    ModelManifest asr, booster, tensor;
};

TEST_F(CenterVerdicts, TheVerdictFollowsDescriptorLanguageStateAndOwnership) {
    installOnDisk(asr);
    startedCenter({asr, booster, tensor});
    ASSERT_EQ(stateOf("vell.asr"), State::cold);

    ASRModelDescriptor withSupported = descriptor();
    withSupported.supportedLanguages = std::vector<std::string>{"fr"};
    ASRModelDescriptor unavailable = descriptor();
    unavailable.unavailableReason = "Needs a newer system.";
    ASRModelDescriptor newer = descriptor();
    newer.minimumMacOSMajorVersion = 15;

    struct Case {
        const char* name;
        std::string modelID;
        std::optional<ASRModelDescriptor> descriptor;
        std::string language;
        CaptureVerdict expected;
    };
    const std::vector<Case> cases = {
        {"installed, language in other case", "vell.asr", descriptor(), "EN",
         CaptureVerdict::proceed()},
        {"no descriptor", "vell.asr", std::nullopt, "en",
         CaptureVerdict::refuse(E(E::ManifestUnavailable{"vell.asr"}))},
        {"supported list wins over languages", "vell.asr", withSupported, "en",
         CaptureVerdict::refuse(E(E::LanguageUnsupported{"vell.asr", "en"}))},
        {"unavailable model", "vell.asr", unavailable, "en",
         CaptureVerdict::refuse(E(E::ModelUnsupported{"vell.asr", "Needs a newer system."}))},
        {"system too old", "vell.asr", newer, "en",
         CaptureVerdict::refuse(E(E::UnsupportedOS{15, 0}))},
        {"absent model", "vell.tensor", descriptor(), "en",
         CaptureVerdict::refuse(E(E::IncompleteInstall{{"vell.tensor"}}))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(center->verdict(c.modelID, c.descriptor, c.language), c.expected) << c.name;
    }
    // The required-model verdict asks for neither a language nor a system version.
    EXPECT_EQ(center->requiredModelVerdict("vell.asr"), CaptureVerdict::proceed());

    // While the center works on the model, a usable state is not enough.
    EXPECT_TRUE(center->beginRemoval("vell.asr"));
    const auto owned = CaptureVerdict::refuse(E(E::ModelNotLoaded{"vell.asr"}));
    EXPECT_EQ(center->verdict("vell.asr", descriptor(), "en"), owned);
    EXPECT_EQ(center->requiredModelVerdict("vell.asr"), owned);
}

TEST_F(CenterVerdicts, DownloadProgressIsThatOfTheFirstDownloadingMember) {
    installOnDisk(asr);
    startedCenter({asr, booster, tensor});
    EXPECT_EQ(center->downloadProgress("vell.asr"), std::nullopt);
    EXPECT_EQ(center->downloadProgress("vell.unknown"), std::nullopt);

    const DownloadProgress progress{40, 100, 10.0, 0, 1};
    apply(ModelAvailabilityEvent::install(InstallEvent{"vell.booster", "r1", UUID::random(),
                                                       InstallEvent::Kind::progressed(progress),
                                                       std::nullopt}));
    EXPECT_EQ(center->downloadProgress("vell.asr"),
              progress); // the model is cold; its resource downloads
    EXPECT_EQ(center->downloadProgress("vell.booster"), progress);
}

TEST_F(CenterVerdicts, ALoadFailureIsReportedFoldedAndThenCheckedOnDisk) {
    installOnDisk(asr);
    installOnDisk(booster);
    installOnDisk(tensor);
    startedCenter({asr, booster, tensor});

    struct Case {
        const char* name;
        std::string modelID;
        std::exception_ptr error;
        ModelAssetState folded; // what the failure itself makes of the model
        State after;            // after the disk was looked at again
    };
    const E storeError(E::ChecksumMismatch{"a.bin", "00", "11"});
    const std::vector<Case> cases = {
        {"store error", "vell.asr", std::make_exception_ptr(storeError),
         ModelAssetState::failed(storeError), State::cold},
        {"engine error", "vell.tensor",
         std::make_exception_ptr(std::runtime_error("weights unreadable")), ModelAssetState::cold(),
         State::cold},
        {"unknown model", "vell.unknown",
         std::make_exception_ptr(std::runtime_error("no such model")), ModelAssetState::cold(),
         State::cold},
    };
    for (const auto& c : cases) {
        reports.clear();
        std::vector<ModelAssetState> seen;
        auto subscription = center->availability.subscribe(
            [&](const ModelAvailabilityMap& map) { seen.push_back(map.state(c.modelID)); });
        center->reportLoadFailure(c.modelID, c.error);
        ASSERT_EQ(reports.size(), 1u) << c.name; // at once
        EXPECT_TRUE(pumpUntil([&] {
            return std::find(seen.begin(), seen.end(), c.folded) != seen.end() &&
                   stateOf(c.modelID) == c.after;
        })) << c.name;
        settle();
        EXPECT_EQ(reports[0].stage(), DiagnosticFailure::Stage::load) << c.name;
        EXPECT_NE(std::find(seen.begin(), seen.end(), c.folded), seen.end()) << c.name;
        EXPECT_EQ(stateOf(c.modelID), c.after) << c.name;
    }
}

// The runtime's own module decides whether its error is a failure, and which.
TEST_F(CenterVerdicts, ALoadFailureIsReportedAsTheRuntimesModuleClassifiesIt) {
    installOnDisk(tensor);
    startedCenter({asr, booster, tensor});
    struct Case {
        const char* name;
        RuntimeError::Case error;
        std::optional<DiagnosticCause::Reason> reported;
    };
    const Case cases[] = {
        {"expected outcome", RuntimeError::Case::busy, std::nullopt},
        {"failure of its own", RuntimeError::Case::weights,
         DiagnosticCause::Reason::modelWeightsInvalid},
    };
    for (const auto& c : cases) {
        reports.clear();
        center->reportLoadFailure("vell.tensor", std::make_exception_ptr(RuntimeError(c.error)));
        settle();
        ASSERT_EQ(reports.size(), c.reported ? 1u : 0u) << c.name;
        if (c.reported) {
            EXPECT_EQ(reports[0].cause().reason(), *c.reported) << c.name;
        }
        const auto stated =
            center->loadError("vell.tensor", std::make_exception_ptr(RuntimeError(c.error)));
        const auto* load = stated.get<E::RuntimeLoad>();
        ASSERT_NE(load, nullptr) << c.name;
        EXPECT_EQ(load->cause ? std::optional(load->cause->reason()) : std::nullopt, c.reported)
            << c.name;
    }
}

TEST_F(CenterVerdicts, LoadFailuresOfEnginesBecomeLoadErrorsOfTheirRuntime) {
    startedCenter({asr, booster, tensor});
    const E storeError(E::DiskFull{});
    const auto engineError = std::make_exception_ptr(std::runtime_error("weights unreadable"));
    const auto cause = classifyFailure(engineError);
    struct Case {
        const char* name;
        std::string modelID;
        std::exception_ptr error;
        E expected;
    };
    const std::vector<Case> cases = {
        {"store error unchanged", "vell.tensor", std::make_exception_ptr(storeError), storeError},
        {"tensor-library model", "vell.tensor", engineError,
         E(E::RuntimeLoad{"mlx", "weights unreadable", cause})},
        {"platform model", "vell.asr", engineError,
         E(E::CoreMLLoad{"weights unreadable", "unknown", cause})},
        {"unknown model", "vell.unknown", engineError,
         E(E::CoreMLLoad{"weights unreadable", "unknown", cause})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(center->loadError(c.modelID, c.error), c.expected) << c.name;
    }
}

TEST_F(CenterVerdicts, DisplayNamesFollowDescriptorsRolesAndPurposes) {
    ModelManifest owner = model("vell.owner");
    owner.coupledResources = std::vector<CoupledModelResource>{
        {"vell.vocab", CoupledModelResourcePurpose::customVocabulary},
        {"vell.align", CoupledModelResourcePurpose::wordAlignment}};
    const ModelAvailabilityCenter::ManifestsByID manifests{{"vell.owner", owner}};
    const ModelAvailabilityCenter::DescriptorLookup lookup =
        [](const std::string& id) -> std::optional<ASRModelDescriptor> {
        if (id != "vell.asr")
            return std::nullopt;
        return descriptor();
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"vell.asr", "Fast English"},
        {std::string(VADModelIDs::sileroV6), "voice detection"},
        {std::string(VADModelIDs::fixture), "voice detection"},
        {std::string(DiarizationModelIDs::sortformer), "speaker labels"},
        {std::string(CleanupModelIDs::s1MiniMLX4Bit), "writing styles"},
        {std::string(AlignmentModelIDs::qwen3ForcedAligner), "word timestamps"},
        {"vell.vocab", "dictionary support"},
        {"vell.align", "the model"},
        {"vell.unknown", "the model"},
    };
    for (const auto& [id, name] : cases) {
        EXPECT_EQ(ModelAvailabilityCenter::displayName(id, manifests, lookup), name) << id;
    }
}

TEST_F(CenterVerdicts, AnOptionalResourceFailureIsLoggedAndRepaired) {
    installOnDisk(booster);
    startedCenter({asr, booster, tensor});
    center->reportOptionalResourceFailure("vell.booster", "vocabulary did not load");
    EXPECT_EQ(logged("optional_model_resource_failed"),
              (std::vector<Logged>{
                  {"optional_model_resource_failed",
                   "model=vell.booster class=incompleteInstall reason=vocabulary did not load"}}));
    EXPECT_EQ(center->bookkeeping().repairTasks, std::set<std::string>{"vell.booster"});
    settle();
    // The repaired install proves the files on disk again (no download) and warms the model.
    ASSERT_TRUE(pumpUntil([&] {
        return center->bookkeeping().installTasks.empty() && stateOf("vell.booster") == State::warm;
    }));
    EXPECT_TRUE(hub.requests().empty());
}

} // namespace
} // namespace vell::center_test
