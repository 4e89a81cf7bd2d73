#include "VellCore/Models/ModelAvailability.hpp"
#include "VellMac/AppModel/DictationStatus.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace vell {
namespace {

using Tone = DictationFailureCopy::Tone;
const std::string warning = "exclamationmark.triangle.fill";

TEST(DictationStatusTest, cardsFromFailureMessages) {
    const struct {
        const char* message;
        DictationFailureCopy card;
    } cases[] = {
        {"No speech was detected. ",
         {"No speech detected", "No speech was detected. ", Tone::error, warning}},
        {"No speech was detected.",
         {"Dictation failed", "No speech was detected.", Tone::error, warning}},
        {"The selected microphone is unavailable: USB Mic",
         {"Microphone unavailable", "USB Mic", Tone::error, warning}},
        {"The recording was too short. Hold the shortcut while you speak.",
         {"Recording too short", "Hold the shortcut while you speak.", Tone::error, warning}},
        {"A model is still downloading. About a minute left.",
         {"Almost ready", "About a minute left.", Tone::status, "arrow.down.circle.fill"}},
        {"Couldn\u2019t insert or copy the transcript. Use Copy Latest Transcript to recover it.",
         {"Text wasn\u2019t delivered", "Use Copy Latest Transcript to recover it.", Tone::error,
          "doc.on.clipboard"}},
        {"Another recording is still active. Finish it first.",
         {"Recording in progress", "Finish it first.", Tone::status, "mic.fill"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DictationFailureCopy::fromMessage(c.message, "Dictation failed"), c.card)
            << c.message;
    }
}

TEST(DictationStatusTest, noticeCards) {
    EXPECT_EQ(copy(DictationStatusNotice::historyNotSaved).tone, Tone::error);
    EXPECT_EQ(copy(DictationStatusNotice::historyNotSaved).title, "Transcript ready");
    for (const auto notice :
         {DictationStatusNotice::meetingCaptureActive, DictationStatusNotice::dictionaryUnavailable,
          DictationStatusNotice::styleUnavailable, DictationStatusNotice::deliveryUnconfirmed}) {
        EXPECT_EQ(copy(notice).tone, Tone::status);
    }
}

TEST(DictationStatusTest, refusals) {
    ASRModelDescriptor descriptor;
    descriptor.displayName = "Qwen3 ASR";
    const struct {
        ModelStoreError error;
        bool withDescriptor;
        std::optional<double> seconds;
        std::string text;
    } cases[] = {
        {ModelStoreError::ManifestUnavailable{"x"}, false, std::nullopt,
         "Choose a transcription model."},
        {ModelStoreError::LanguageUnsupported{"x", "German"}, false, std::nullopt,
         "Choose a model available in German."},
        {ModelStoreError::ModelUnsupported{"x", "Not on this computer."}, false, std::nullopt,
         "Not on this computer."},
        {ModelStoreError::RuntimeLoad{"mlx", "bad", std::nullopt}, true, std::nullopt,
         "Qwen3 ASR could not load. Repair it in Models and try again."},
        {ModelStoreError::ModelNotLoaded{"x"}, false, std::nullopt,
         "The model is still getting ready. Try again in a moment."},
        {ModelStoreError::ModelStillDownloading{"x"}, false, std::nullopt,
         "A model is still downloading. Try again in a minute."},
        {ModelStoreError::ModelStillDownloading{"x"}, false, 5400.0,
         "A model is still downloading. About 2 hours left."},
        {ModelStoreError::UnsupportedOS{15, 14}, false, std::nullopt,
         "This model requires macOS 15 or newer."},
        {ModelStoreError::Cancelled{}, false, std::nullopt,
         "No model is downloaded. Go to Models and download one before recording."},
        {ModelStoreError::Transport{-1, true}, true, std::nullopt,
         "No model is downloaded. Go to Models and download one before recording."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalMessage(c.error,
                                 c.withDescriptor ? std::optional(descriptor) : std::nullopt,
                                 c.seconds),
                  c.text);
    }
    EXPECT_EQ(voiceDetectionRefusalMessage(ModelStoreError::ModelNotLoaded{"v"}),
              "The model is still getting ready. Voice detection will be ready shortly.");
    EXPECT_EQ(voiceDetectionRefusalMessage(ModelStoreError::ModelStillDownloading{"v"}),
              "A model is still downloading. Voice detection will be ready shortly.");
}

TEST(DictationStatusTest, captureFailures) {
    const std::runtime_error plain("The recording session was interrupted. Try again.");
    EXPECT_EQ(captureFailureMessage(plain, false), plain.what());
    EXPECT_EQ(captureFailureMessage(plain, true),
              std::string(plain.what()) + " Your recording was preserved.");
    const std::filesystem::filesystem_error full(
        "write", std::make_error_code(std::errc::no_space_on_device));
    EXPECT_EQ(captureFailureMessage(full, true),
              "Your Mac ran out of disk space. Free some space, then try again. Your recording "
              "was preserved.");
}

TEST(DictationStatusTest, cleanupInstallWaits) {
    const std::string asr = "vell.qwen3-asr-0.6b-mlx-8bit";
    const std::string vad = "vell.silero-vad-v6";
    ModelAvailabilityMap map;
    map.set("installed", {"installed", ModelAssetState::cold(), std::nullopt, std::nullopt});
    map.set(asr, {asr, ModelAssetState::staged(), std::nullopt, std::nullopt});
    using Set = std::set<std::string>;
    const struct {
        std::optional<Set> pending;
        std::optional<std::string> message;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {Set{}, std::nullopt},
        {Set{"installed"}, std::nullopt},
        {Set{asr, vad}, "Waiting for speech models"},
        {Set{asr, "installed"}, "Waiting for transcription model"},
        {Set{vad}, "Waiting for voice detection"}, // no entry counts as not installed
        {Set{"vell.sortformer-balanced"}, "Waiting for speaker separation"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cleanupModelInstallWaitMessage(c.pending, map, asr), c.message);
    }
}

} // namespace
} // namespace vell
