// One dictation end to end on a headless X11 desktop with an accessibility bus and a private
// sound server (run-with-desktop, and a PulseAudio server as .ci/run starts it): the activation
// key held through the app model's entry, espeak-ng speech played into the microphone source, a
// scripted recogniser that answers with a known transcript, the real recorder, pipeline, SQLite
// history and text delivery; the text must land in a GTK entry, the record in the history, and
// the recording's audio be kept or let go as the setting says.

#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/AppModel/DictationAdapters.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"
#include "VellMac/TextDelivery/DesktopTextInsertionEnvironment.hpp"
#include "VellMac/TextDelivery/TextInserter.hpp"
#include "VellMac/TextDelivery/tests/desktop/WindowFocus.hpp"
#include "VellMac/tests/AppModel/FakeStorageManager.hpp"

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Protocols/ASREngine.hpp"
#include "VellCore/Protocols/VoiceActivityDetecting.hpp"
#include "VellCore/testing/Waiting.hpp"
#include "VellPipeline/Dictation/DictationPipeline.hpp"
#include "VellPlatform/Accessibility/AtspiAccessibility.hpp"
#include "VellPlatform/Audio/AudioCapture.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"
#include "VellPlatform/Clipboard/QtClipboard.hpp"
#include "VellPlatform/Input/X11KeyboardInput.hpp"
#include "VellPlatform/Windows/X11FrontmostApplication.hpp"
#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace vell {
namespace {

using namespace std::chrono_literals;
using vell::testing::eventually;
namespace fs = std::filesystem;

const std::string spoken = "hello from the desktop";
const std::string transcriptText = "Hello from the desktop.";

// A recogniser with a script: every recording is heard as the known transcript.
class ScriptedSession final : public ASRTranscriptionSession {
public:
    // The plan records what the session was prepared with, as a real recogniser's does.
    explicit ScriptedSession(const ASRSessionConfiguration& configuration) {
        descriptor_.id = "scripted";
        plan_.modelID = "scripted";
        plan_.policy = configuration.vocabularyPolicy;
        plan_.dictionaryStrength = configuration.dictionaryStrength;
        plan_.dictionaryRevision = configuration.dictionary().revision;
    }
    Executor& executor() override { return executor_; }
    const ASRModelDescriptor& descriptor() const override { return descriptor_; }
    const VocabularyPlan& vocabularyPlan() const override { return plan_; }
    Task<TranscriptArtifact> transcribeMeetingWindow(CapturedAudioArtifact audio,
                                                     ModelPreparationProgressHandler p) override {
        return transcribe(std::move(audio), std::move(p));
    }
    Task<TranscriptArtifact> transcribe(CapturedAudioArtifact audio,
                                        ModelPreparationProgressHandler) override {
        TranscriptArtifact transcript;
        transcript.id = ArtifactID{UUID::random()};
        transcript.sessionID = audio.sessionID;
        transcript.inputAudioID = audio.id;
        transcript.unmodifiedText = transcriptText;
        transcript.text = transcriptText;
        transcript.confidence = 0.9F;
        transcript.audioDuration = audio.duration;
        transcript.modelID = "scripted";
        transcript.completionReason = TranscriptCompletionReason::endOfInput;
        co_return transcript;
    }

private:
    ASRModelDescriptor descriptor_;
    VocabularyPlan plan_;
    SerialExecutor executor_{sharedThreadPool()};
};

class ScriptedEngine final : public ASREngine {
public:
    ScriptedEngine() { descriptor_.id = "scripted"; }
    Executor& executor() override { return executor_; }
    const ASRModelDescriptor& descriptor() const override { return descriptor_; }
    Task<EngineReadiness> readiness() override { co_return EngineReadiness::ready(); }
    Task<void> prepare(ModelPreparationProgressHandler) override { co_return; }
    Task<std::shared_ptr<ASRTranscriptionSession>>
    prepareSession(ASRSessionConfiguration configuration,
                   ModelPreparationProgressHandler) override {
        co_return std::make_shared<ScriptedSession>(configuration);
    }

private:
    ASRModelDescriptor descriptor_;
    SerialExecutor executor_{sharedThreadPool()};
};

class HearsSpeech final : public VoiceActivityDetecting {
public:
    Executor& executor() override { return executor_; }
    Task<VoiceActivityResult> analyze(CapturedAudioArtifact) override {
        co_return VoiceActivityResult{true, 0.5, 0.5F};
    }

private:
    SerialExecutor executor_{sharedThreadPool()};
};

class GtkEntry {
public:
    GtkEntry() {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("GTK_MODULES", "gail:atk-bridge");
        environment.remove("NO_AT_BRIDGE");
        process_.setProcessEnvironment(environment);
        process_.setProgram("zenity");
        process_.setArguments({"--entry", "--title=dictation target"});
        process_.start();
        started_ = process_.waitForStarted(10000);
    }
    ~GtkEntry() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool started() const { return started_; }
    std::int32_t pid() const { return static_cast<std::int32_t>(process_.processId()); }

private:
    QProcess process_;
    bool started_ = false;
};

// Removed with everything in it however the test ends.
struct TemporaryFolder {
    fs::path path = fs::temp_directory_path() / ("vell-dictation-" + UUID::random().uuidString());
    TemporaryFolder() { fs::create_directories(path / "Recordings"); }
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

bool runProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

class DictationDesktop : public ::testing::TestWithParam<bool> {};

TEST_P(DictationDesktop, SpeechBecomesTextInTheFocusedEntryAndAHistoryRecord) {
    const bool saveAudio = GetParam();
    if (!qGuiApp) {
        GTEST_SKIP() << "no display: run under run-with-desktop";
    }
    auto capture = platform::makePulseAudioCapture("Vell One tests");
    if (!capture->defaultSourceUID()) {
        GTEST_SKIP() << "No PulseAudio server is reachable (start one as .ci/run does).";
    }
    const TemporaryFolder temporary;
    const fs::path& folder = temporary.path;
    const fs::path speech = folder / "speech.wav";
    ASSERT_TRUE(runProgram("espeak-ng", {"-w", QString::fromStdString(speech.string()),
                                         QString::fromStdString(spoken)}));

    platform::AtspiAccessibility accessibility;
    platform::X11KeyboardInput keyboard;
    platform::QtClipboard clipboard;
    platform::X11FrontmostApplication windows;
    SystemClock continuous(SystemClock::Kind::continuous);
    SystemClock wall(SystemClock::Kind::wall);
    ASSERT_TRUE(accessibility.isTrusted());

    GtkEntry target;
    ASSERT_TRUE(target.started());
    std::optional<platform::AccessibleElement> field;
    ASSERT_TRUE(eventually(
        [&] {
            QCoreApplication::processEvents();
            focusWindowOf(target.pid());
            field = accessibility.focusedElement(target.pid());
            const auto front = windows.current();
            return field && accessibility.states(*field).editable && front &&
                   front->processIdentifier == target.pid();
        },
        20s));

    ManualExecutor main;
    auto files = platform::makeSndfileAudioFiles();
    auto store = std::make_shared<storage::SQLiteStore>(folder / "store.sqlite", std::nullopt,
                                                        std::nullopt, 10);
    HearsSpeech detector;
    auto pipeline = std::make_shared<DictationPipeline>(*store, *store, detector, wall);
    auto inserter = std::make_shared<TextInserter>(
        desktopTextInsertionEnvironment({accessibility, keyboard, clipboard, windows, continuous,
                                         static_cast<std::int32_t>(getpid())}));

    InMemorySettingsStore defaults;
    AppSettings settings(defaults);
    settings.pushToTalkShortcut = DictationShortcutBinding::function();
    settings.recordingShortcut = DictationShortcutBinding::function();
    settings.selectedASRModelID = std::string("scripted");
    settings.dictationStyle = DictationStyle::none;
    settings.autoInsertEnabled = true;
    settings.saveDictationAudio = saveAudio;

    DictationServices services;
    services.recorder =
        makeApplicationDictationRecorder(folder / "Recordings", *capture, *files, continuous, main);
    services.pipeline = makePipelineProcessing(pipeline);
    services.textInserter = inserter;
    std::vector<std::string> events;
    auto model = AppModel::make(AppModel::Dependencies{
        .main = main,
        .clock = std::make_shared<SystemClock>(SystemClock::Kind::monotonic),
        .continuousClock = std::make_shared<SystemClock>(SystemClock::Kind::continuous),
        .today = [&wall] { return Date(wall.now()); },
        .settings = settings,
        .models = nullptr,
        .storageManager = std::make_shared<testing::FakeStorageManager>(),
        .permissionClient = {},
        .loginItem = nullptr,
        .memoryPressure = nullptr,
        .availableMicrophones = {},
        .background = nullptr,
        .recordEvent =
            [&events](std::string_view kind, std::string_view detail) {
                events.push_back(std::string(kind) + ": " + std::string(detail));
            },
        .revealFolder = {},
        .features = {},
        .asrEngineFactory = [](const std::string&, const auto&, const auto&, const auto&)
            -> std::shared_ptr<ASREngine> { return std::make_shared<ScriptedEngine>(); },
        .diarizationEngineFactory = {},
        .cleanupEngineFactory = {},
        .makeDefaultCleanupEngine = {},
        .cleanupIdleUnloadDelay = 300,
        .dictation = services,
    });
    const auto pump = [&] {
        QCoreApplication::processEvents();
        main.runUntilIdle();
    };
    const auto dump = [&] {
        std::string text;
        for (const auto& event : events) {
            text += event + "\n";
        }
        return text;
    };

    model->activationPressed();
    ASSERT_TRUE(eventually(
        [&] {
            pump();
            return model->phase.get().phaseCase() == DictationPhase::Case::recording;
        },
        20s))
        << dump() << model->phase.get().text();
    ASSERT_TRUE(runProgram("paplay", {"-d", "mictap", QString::fromStdString(speech.string())}));
    model->activationReleased();
    ASSERT_TRUE(eventually(
        [&] {
            pump();
            return !model->dictationProcessingRunID && model->lastDictationDelivery.get();
        },
        60s))
        << dump() << model->phase.get().text();

    std::optional<std::string> value;
    EXPECT_TRUE(eventually(
        [&] {
            pump();
            value = accessibility.value(*field);
            return value && value->starts_with(transcriptText);
        },
        10s))
        << value.value_or("(unreadable)") << "\n"
        << dump();

    const auto records = blockingWait(store->records());
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].finalTranscript, transcriptText);
    ASSERT_TRUE(records[0].audioFileURL);
    EXPECT_TRUE(fs::exists(records[0].audioFileURL->path()));
    EXPECT_GT(records[0].audioDuration, 0.5);
    EXPECT_EQ(model->lastTranscript.get(), transcriptText);
    // The recording is handed to storage with the user's wish to keep its audio or not.
    ASSERT_EQ(model->storage().pendingFinalizations().size(), 1U);
    EXPECT_EQ(model->storage().pendingFinalizations()[0].work.wantsRetention(), saveAudio);

    model.reset();
    pump();
    blockingWait(store->shutdown());
}

INSTANTIATE_TEST_SUITE_P(SaveAudio, DictationDesktop, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "kept" : "notKept"; });

} // namespace
} // namespace vell

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QGuiApplication> application;
    if (qEnvironmentVariableIsSet("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}
