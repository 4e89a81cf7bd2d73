#include "VellCore/Models/ModelIDs.hpp"
#include "VellCore/Models/ModelStoreError.hpp"
#include "VellMac/SettingsPanes/ModelsPresentation.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using Row = ModelStatusRow;
using Action = ModelRowAction;
const std::string cleanupID(ModelManifestCatalog::dictationCleanupModelID);
const std::string vadID(ModelManifestCatalog::voiceActivityModelID);

ASRModelDescriptor asr(std::string id, std::string name, std::vector<std::string> languages) {
    ASRModelDescriptor d;
    d.id = std::move(id);
    d.displayName = std::move(name);
    d.detail = "Detail of " + d.displayName;
    d.languages = std::move(languages);
    d.approximateDownloadBytes = 480'000'000;
    return d;
}

ModelManifest manifest(std::string id, std::vector<std::string> coupled = {},
                       std::int64_t bytes = 0) {
    ModelManifest m;
    m.modelID = std::move(id);
    m.installDirectoryName = m.modelID;
    if (!coupled.empty()) {
        m.coupledResources.emplace();
        for (auto& c : coupled) {
            m.coupledResources->push_back({c});
        }
    }
    if (bytes) {
        ManifestFile file;
        file.path = "weights";
        file.byteSize = bytes;
        m.files.push_back(file);
    }
    return m;
}

ModelAssetState downloading(std::int64_t done, std::int64_t total,
                            std::optional<double> speed = 1e6) {
    DownloadProgress p;
    p.completedBytes = done;
    p.totalBytes = total;
    p.bytesPerSecond = speed;
    return ModelAssetState::downloading(p);
}

struct Page {
    Page() {
        state.modelDescriptors = {
            asr("other", "Whisper Large", {"English", "Japanese"}),
            asr(std::string(ASRModelIDs::parakeetV2), "Parakeet English", {"English"}),
            asr(std::string(ASRModelIDs::parakeetTDTCTC110M), "Parakeet Small", {"English"})};
        state.selectedASRModelID = std::string(ASRModelIDs::parakeetV2);
        state.transcriptionLanguage = "English";
        state.vadDescriptor.id = vadID;
        state.vadDescriptor.displayName = "Silero VAD";
        state.vadDescriptor.detail = "Finds speech.";
        state.vadDescriptor.approximateDownloadBytes = 2'300'000;
        DiarizationModelDescriptor speakers;
        speakers.id = "spk";
        speakers.displayName = "Speaker labels";
        speakers.detail = "Labels speakers.";
        speakers.approximateDownloadBytes = 30'000'000;
        speakers.speedRating = 4;
        speakers.accuracyRating = 5;
        state.diarizationDescriptors = {speakers};
        for (const auto& d : state.modelDescriptors) {
            state.manifests[d.id] = manifest(d.id);
        }
        state.manifests[std::string(ASRModelIDs::parakeetV2)] =
            manifest(std::string(ASRModelIDs::parakeetV2), {"vocab"});
        state.manifests["vocab"] = manifest("vocab");
        state.manifests[vadID] = manifest(vadID);
        state.manifests["spk"] = manifest("spk");
        state.manifests[cleanupID] = manifest(cleanupID, {}, 1'200'000'000);
    }
    void set(const std::string& id, ModelAssetState asset) {
        state.availability.modify(id, [&](ModelAvailability& r) { r.state = asset; });
    }
    ModelsPageState state;
    ModelsPresentation page{state};
};

TEST(ModelsPresentationTest, recognitionStatusRow) {
    const auto installed = ModelAssetState::cold();
    const struct {
        const char* name;
        std::optional<ModelAssetState> asset;
        std::optional<EngineReadiness> readiness;
        bool needsRepair;
        std::optional<std::string> status;
        std::optional<std::string> button;
    } cases[] = {
        {"absent", std::nullopt, std::nullopt, false, "Not downloaded", "Download Model"},
        {"failed readiness but installed: remove, not retry", installed,
         EngineReadiness::failed("x"), false, "Needs attention", "Remove Download"},
        {"failed and absent", std::nullopt, EngineReadiness::failed("x"), false, "Needs attention",
         "Retry Download"},
        {"installed with a broken coupled resource", installed, std::nullopt, true,
         "Needs attention", "Retry Download"},
        {"installed", installed, EngineReadiness::ready(), false, "Installed", "Remove Download"},
        {"ready but not installed: nothing to remove", std::nullopt, EngineReadiness::ready(),
         false, "Installed", std::nullopt},
        {"preparing", std::nullopt, EngineReadiness::preparing({}), false, std::nullopt,
         "Download Model"},
    };
    for (const auto& c : cases) {
        Page p;
        const std::string id = p.state.selectedASRModelID;
        if (c.asset) {
            p.set(id, *c.asset);
        }
        if (c.readiness) {
            p.state.modelReadiness[id] = *c.readiness;
        }
        if (c.needsRepair) {
            p.state.coupledResourcesNeedRepair.insert(id);
        }
        const Row row = recognitionStatusRow(p.state);
        EXPECT_EQ(row.status ? std::optional(row.status->text) : std::nullopt, c.status) << c.name;
        if (std::string(c.name) == "preparing") {
            EXPECT_EQ(row.kind, Row::Kind::spinner);
            EXPECT_FALSE(row.button) << "a preparing model offers nothing";
            continue;
        }
        EXPECT_EQ(row.button ? std::optional(row.button->title) : std::nullopt, c.button) << c.name;
    }
}

TEST(ModelsPresentationTest, buttonsCallTheRightOperationAndFollowTheGates) {
    Page p;
    p.state.canSwitchASRModel = false;
    auto row = recognitionStatusRow(p.state);
    EXPECT_EQ(row.button->action, Action::prepareRecognitionModel);
    EXPECT_FALSE(row.button->enabled);

    p.set(p.state.selectedASRModelID, ModelAssetState::cold());
    p.state.canRemoveDownloadedModels = false;
    row = recognitionStatusRow(p.state);
    EXPECT_EQ(row.button->action, Action::requestRemoval);
    EXPECT_EQ(row.button->removalTitle, "Parakeet English");
    EXPECT_TRUE(row.button->destructive);
    EXPECT_FALSE(row.button->enabled);

    // Voice detection's download is never disabled; speaker separation's waits for analysis.
    p.state.vadReadiness = EngineReadiness::failed("x");
    EXPECT_EQ(voiceDetectionStatusRow(p.state).button->title, "Retry Download");
    EXPECT_TRUE(voiceDetectionStatusRow(p.state).button->enabled);
    p.state.analysisRunning = true;
    const auto speakers = diarizationStatusRow(p.state, p.state.diarizationDescriptors[0]);
    EXPECT_EQ(speakers.status->text, "Not downloaded");
    EXPECT_FALSE(speakers.button->enabled);
}

TEST(ModelsPresentationTest, aCoupledDownloadShowsTheDownloadRowEvenWhenInstalled) {
    Page p;
    const std::string id = p.state.selectedASRModelID;
    p.set(id, ModelAssetState::cold());
    p.set("vocab", downloading(500'000, 1'000'000));
    const auto row = recognitionStatusRow(p.state);
    ASSERT_EQ(row.kind, Row::Kind::download);
    EXPECT_EQ(row.download->fraction, 0.5);
    EXPECT_EQ(row.download->cancel.modelID, id);
    EXPECT_EQ(row.download->cancel.action, Action::cancelDownload);
    // Without a manifest nothing is looked up and the state decides.
    p.state.manifests.erase(id);
    EXPECT_EQ(recognitionStatusRow(p.state).kind, Row::Kind::status);
}

TEST(ModelsPresentationTest, downloadRowLines) {
    const struct {
        std::int64_t done, total;
        std::optional<double> speed;
        std::optional<double> fraction;
        bool detailShown;
    } cases[] = {
        {0, 0, 1e6, std::nullopt, false}, {5, 1000, 1e6, 0.005, false},
        {10, 1000, 1e6, 0.01, true},      {10, 1000, std::nullopt, 0.01, false},
        {2000, 1000, 1e6, 1.0, true},
    };
    for (const auto& c : cases) {
        DownloadProgress p{c.done, c.total, c.speed, 0, 0};
        const auto row = downloadRow(p, "m", true);
        EXPECT_EQ(row.fraction, c.fraction) << c.done << "/" << c.total;
        EXPECT_EQ(row.detailLine != " ", c.detailShown) << c.done << "/" << c.total;
        EXPECT_FALSE(row.amountLine.empty());
    }
    EXPECT_EQ(downloadRow({0, 0, {}, 0, 0}, "m", true).amountLine, "Download queued");
}

TEST(ModelsPresentationTest, writingStyleRow) {
    const struct {
        const char* name;
        std::optional<ModelAssetState> asset;
        std::optional<std::string> wait;
        std::string language;
        Row::Kind kind;
        std::optional<std::string> status;
        std::optional<std::string> button;
        bool enabled;
    } cases[] = {
        {"waiting", std::nullopt, "Waiting for speech models", "English", Row::Kind::waiting,
         std::nullopt, "Cancel Download", true},
        {"downloading", downloading(1, 10), std::nullopt, "English", Row::Kind::download,
         std::nullopt, std::nullopt, true},
        {"staged", ModelAssetState::staged(), std::nullopt, "English", Row::Kind::spinner,
         std::nullopt, std::nullopt, true},
        {"installed, never removable", ModelAssetState::cold(), std::nullopt, "English",
         Row::Kind::status, "Installed", std::nullopt, true},
        {"failed", ModelAssetState::failed(ModelStoreError{}), std::nullopt, "English",
         Row::Kind::status, "Download failed", "Retry Download", true},
        {"not English", std::nullopt, std::nullopt, "Japanese", Row::Kind::status, "Not downloaded",
         "Download Model", false},
    };
    for (const auto& c : cases) {
        Page p;
        if (c.asset) {
            p.set(cleanupID, *c.asset);
        }
        p.state.cleanupModelInstallWaitMessage = c.wait;
        p.state.transcriptionLanguage = c.language;
        const auto row = writingStyleStatusRow(p.state);
        EXPECT_EQ(row.kind, c.kind) << c.name;
        EXPECT_EQ(row.status ? std::optional(row.status->text) : std::nullopt, c.status) << c.name;
        EXPECT_EQ(row.button ? std::optional(row.button->title) : std::nullopt, c.button) << c.name;
        if (row.button) {
            EXPECT_EQ(row.button->enabled, c.enabled) << c.name;
        }
    }
}

TEST(ModelsPresentationTest, headersChoicesAndTexts) {
    Page p;
    EXPECT_EQ(p.page.transcriptionHeader().value, "English · Standard");
    // Sorted by picker order, others last in their given order.
    const auto options = p.page.transcriptionOptions();
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0].id, ASRModelIDs::parakeetTDTCTC110M);
    EXPECT_EQ(options[2].id, "other");
    EXPECT_EQ(options[2].groupTitle, "Whisper");
    EXPECT_EQ(p.page.selectedASRMetadata(), "Detail of Parakeet English · 480 MB");
    EXPECT_TRUE(p.page.transcriptionRatings().empty()); // no performance profile

    p.state.selectedASRModelID = "gone";
    EXPECT_EQ(p.page.transcriptionHeader().value, "No model selected");
    EXPECT_EQ(p.page.selectedASRMetadata(), "No model selected");

    EXPECT_EQ(p.page.speakerSeparationHeader().value, "Off");
    EXPECT_EQ(p.page.speakerSeparationOptions().front().title, "Off");
    EXPECT_EQ(p.page.selectedDiarizationMetadata(), "Do not add speaker labels.");
    p.state.selectedDiarizationModelID = "spk";
    EXPECT_EQ(p.page.speakerSeparationHeader().value, "Speaker labels");
    EXPECT_EQ(p.page.speakerSeparationRatings(),
              (std::vector<RatingBarContent>{{"Speed", 4, 5}, {"Accuracy", 5, 5}}));
    p.state.selectedDiarizationModelID = "unknown";
    EXPECT_EQ(p.page.speakerSeparationHeader().value, "Off");

    EXPECT_EQ(p.page.voiceDetectionRatings(),
              (std::vector<RatingBarContent>{{"Speed", 3, 5}, {"Accuracy", 3, 5}}));
    EXPECT_EQ(p.page.voiceDetectionMetadata(), "Finds speech. · 2.3 MB");
    EXPECT_EQ(p.page.writingStyleMetadata(),
              "Cleans up speech and adjusts how your writing sounds. · 1.2 GB");
    EXPECT_EQ(p.page.writingStyleNotice(), std::nullopt);
    p.state.transcriptionLanguage = "Japanese";
    EXPECT_EQ(p.page.writingStyleNotice(), "Available only in English.");
    p.state.cleanupModelInstallWaitMessage = "Waiting for speech models";
    EXPECT_EQ(p.page.writingStyleNotice(),
              "Download the required speech models above to continue.");
    p.state.manifests.erase(cleanupID);
    EXPECT_EQ(p.page.writingStyleMetadata(),
              "Cleans up speech and adjusts how your writing sounds. · Zero KB");

    EXPECT_EQ(ModelsPresentation::removalTitle("Silero VAD"), "Remove Silero VAD?");
    EXPECT_EQ(ModelsPresentation::removalTitle(std::nullopt), "Remove model?");
}

TEST(ModelsPresentationTest, availabilityAndLanguages) {
    Page p;
    auto& models = p.state.modelDescriptors;
    models[0].unavailableReason = "Needs more memory";
    models[0].minimumMacOSMajorVersion = 26;
    models[1].minimumMacOSMajorVersion = 26;
    models.push_back(asr("cz", "Czech model", {"Danish", "Czech"}));
    p.state.systemMajorVersion = 15;
    EXPECT_EQ(p.page.asrAvailability(models[0]), "Needs more memory");
    EXPECT_EQ(p.page.asrAvailability(models[1]), "Requires macOS 26");
    p.state.transcriptionLanguage = "english";
    EXPECT_EQ(p.page.asrAvailability(models[2]), std::nullopt); // the case is ignored
    p.state.transcriptionLanguage = "Japanese";
    EXPECT_EQ(p.page.asrAvailability(models[2]), "Not available in Japanese");
    EXPECT_EQ(p.page.transcriptionLanguages(),
              (std::vector<std::string>{"Czech", "Danish", "English", "Japanese"}));
}

TEST(ModelDetailTest, cards) {
    Page p;
    p.state.modelDescriptors[1].performanceProfile = ASRPerformanceProfile{256, {}, "English"};
    const auto card = *p.page.transcriptionDetail(std::string(ASRModelIDs::parakeetV2));
    EXPECT_EQ(card.steps, 10);
    EXPECT_EQ(card.isInstalled, false);
    EXPECT_EQ(card.modelName, "Parakeet TDT 0.6B v2");
    const auto rows = card.gridRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].label, "Speed");
    EXPECT_EQ(rows[3], (ModelDetail::GridRow{"Status", "Not downloaded", std::nullopt}));
    EXPECT_FALSE(p.page.transcriptionDetail("nope"));

    const auto off = p.page.speakerSeparationDetail("");
    EXPECT_EQ(off.title, "Off");
    EXPECT_EQ(off.detail, "Do not add speaker labels");
    EXPECT_TRUE(off.gridRows().empty());

    ModelDetail gauge;
    gauge.steps = 10;
    EXPECT_EQ(gauge.ratingFill(12), 1.0);
    EXPECT_EQ(gauge.ratingFill(-1), 0.0);
    gauge.steps = 5;
    EXPECT_DOUBLE_EQ(gauge.ratingFill(3), 0.6);
}

} // namespace
} // namespace vell
