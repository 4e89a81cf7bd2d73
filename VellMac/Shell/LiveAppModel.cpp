#include "VellMac/Shell/LiveAppModel.hpp"

#include "VellAudio/Speech/EnergyVoiceActivityDetector.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Diagnostics/DiagnosticsCenter.hpp"
#include "VellCore/Models/HostEnvironment.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/AppModel/CenterAvailability.hpp"
#include "VellMac/AppModel/DictationAdapters.hpp"
#include "VellMac/Models/ASRModelRegistry.hpp"
#include "VellMac/Models/LiveRecognitionCatalogs.hpp"
#include "VellMac/Models/ModelSelection.hpp"
#include "VellMac/Models/ModelStoreAccess.hpp"
#include "VellMac/Permissions/LivePermissionClient.hpp"
#include "VellMac/Permissions/SoundSourceProbe.hpp"
#include "VellMac/Shell/LaunchFoundation.hpp"
#include "VellMac/TextDelivery/DesktopTextInsertionEnvironment.hpp"
#include "VellMac/TextDelivery/TextInserter.hpp"
#include "VellModelStore/Center/ModelAvailabilityCenter.hpp"
#include "VellPipeline/Dictation/DictationPipeline.hpp"
#include "VellPlatform/Accessibility/AtspiAccessibility.hpp"
#include "VellPlatform/Accessibility/AtspiAccessibleTree.hpp"
#include "VellPlatform/Audio/AudioCapture.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"
#include "VellPlatform/Clipboard/QtClipboard.hpp"
#include "VellPlatform/DesktopPermissions/DesktopPermissions.hpp"
#include "VellPlatform/FileManager/FileManagerReveal.hpp"
#include "VellPlatform/Input/X11KeyboardInput.hpp"
#include "VellPlatform/LaunchAtLogin/LoginItem.hpp"
#include "VellPlatform/Memory/MemoryPressure.hpp"
#include "VellPlatform/SpeechEngine/LinuxSpeechEngine.hpp"
#include "VellPlatform/Windows/X11FrontmostApplication.hpp"
#include "VellPlatform/Windows/X11WindowList.hpp"
#include "VellScreenContext/Provider/AppleScreenContextProvider.hpp"
#include "VellScreenContext/Target/FrontmostWindowTarget.hpp"
#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include <cstdlib>

#include <unistd.h>

namespace vell {

namespace {

// The voice check of a finished recording: a block at -40 dBFS is voiced, and a quarter of a
// second of voiced blocks makes speech.
constexpr float voicedBlockLevel = 0.01F;
constexpr double shortestSpeech = 0.25;

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::vector<MicrophoneDevice> listMicrophones() {
    auto capture = platform::makePulseAudioCapture();
    const auto defaultUID = capture->defaultSourceUID();
    std::vector<MicrophoneDevice> devices;
    for (const auto& source : capture->inputSources()) {
        devices.push_back({source.uid, source.name, defaultUID == source.uid});
    }
    return devices;
}

void recordEvent(std::string_view kind, std::string_view detail) {
    DiagnosticsCenter::shared().record(std::string(kind), std::string(detail));
}

} // namespace

// Everything here is held by reference by the engines, the recorder, the pipeline or the text
// inserter.
struct LiveApplication::Backends {
    platform::LinuxSpeechEngine speech;
    SerialExecutor speechTarget{sharedThreadPool()};
    SystemClock continuous{SystemClock::Kind::continuous};
    SystemClock wall{SystemClock::Kind::wall};
    std::unique_ptr<platform::AudioCapture> capture = platform::makePulseAudioCapture();
    std::unique_ptr<platform::AudioFiles> files = platform::makeSndfileAudioFiles();
    EnergyVoiceActivityDetector voiceCheck{voicedBlockLevel, shortestSpeech, *files};
    platform::AtspiAccessibility accessibility;
    platform::X11KeyboardInput keyboard;
    platform::QtClipboard clipboard;
    platform::X11FrontmostApplication windows;
    // The screen vocabulary: the window under the dictation and its text over AT-SPI.
    platform::AtspiAccessibleTree screenTree;
    platform::X11WindowList screenWindows;
    std::shared_ptr<AppleScreenContextProvider> screen;
    std::shared_ptr<ASRModelRegistry> registry;
    std::shared_ptr<SoundSourceProbe> soundProbe;
};

LiveApplication::LiveApplication() = default;
LiveApplication::LiveApplication(LiveApplication&&) noexcept = default;
LiveApplication& LiveApplication::operator=(LiveApplication&&) noexcept = default;
LiveApplication::~LiveApplication() {
    selection.reset();
    model.reset();
}

std::shared_ptr<ModelAvailabilityCenter> makeLiveModelAvailability(MainExecutor& main,
                                                                   const ModelStorePaths& paths) {
    return ModelAvailabilityCenter::makeLive(main, paths, nullptr, {});
}

Task<void> shutdownModelAvailability(std::shared_ptr<ModelAvailabilityCenter> center) {
    co_await center->shutdown();
}

namespace {

// The microphone is read from the sound-source probe, which never asks the sound server on the
// main thread; a changed answer makes the app model sample its permissions again.
PermissionClient livePermissionClient(MainExecutor& main, LiveApplication& live) {
    std::shared_ptr<platform::DesktopPermissions> desktop =
        platform::makeLinuxDesktopPermissions(environmentVariable);
    live.backends->soundProbe = SoundSourceProbe::make(main, blockingWorkPool(), [] {
        return platform::makePulseAudioCapture()->defaultSourceUID().has_value();
    });
    return makeLivePermissionClient(live.backends->soundProbe, desktop);
}

// The recorder, the pipeline over the store and the text delivery; the model questions are
// answered by the model store and the model selection (held weakly: it is made first and
// outlives the app model's use of these hooks).
DictationServices liveDictationServices(MainExecutor& main, LiveApplication& live,
                                        const LaunchFoundation& foundation) {
    auto& backends = *live.backends;
    DictationServices services;
    services.recorder = makeApplicationDictationRecorder(
        foundation.paths.recordings, *backends.capture, *backends.files, backends.continuous, main);
    services.pipeline = makePipelineProcessing(std::make_shared<DictationPipeline>(
        *live.store, *live.store, backends.voiceCheck, backends.wall));
    services.textInserter = std::make_shared<TextInserter>(desktopTextInsertionEnvironment(
        {backends.accessibility, backends.keyboard, backends.clipboard, backends.windows,
         backends.continuous, static_cast<std::int32_t>(getpid())}));
    services.dictionarySnapshotForCapture = [store = live.store]() -> Task<DictionaryCapture> {
        DictionaryCapture capture;
        try {
            capture.snapshot.terms = co_await store->terms();
            capture.snapshot.revision = co_await store->revision();
        } catch (...) {
            capture =
                DictionaryCapture{.snapshot = DictionarySnapshot::empty(), .readFailed = true};
        }
        co_return capture;
    };
    backends.screen = std::make_shared<AppleScreenContextProvider>(AccessibilityReadEnvironment{
        backends.screenTree, backends.screenWindows, backends.continuous});
    services.screenContextProvider = backends.screen;
    services.captureFrontmostTarget = [&backends] {
        return captureFrontmostTarget(backends.screenWindows, backends.windows,
                                      static_cast<std::int32_t>(getpid()));
    };
    services.supportsScreenVocabulary = [registry = backends.registry](const std::string& id) {
        const auto descriptor = registry ? registry->descriptor(id) : std::nullopt;
        return descriptor &&
               descriptor->resolvedVocabularyCapabilities().supportsScreenVocabulary();
    };
    services.frontmostExternalApplication = [&backends]() -> std::optional<std::string> {
        const auto front = backends.windows.current();
        if (!front || front->processIdentifier == getpid()) {
            return std::nullopt;
        }
        return front->applicationID;
    };
    std::weak_ptr<ModelStoreAccess> modelStore = live.modelStore;
    services.isModelInstalled = [modelStore](const std::string& modelID) {
        auto store = modelStore.lock();
        return store && store->isInstalled(modelID);
    };
    services.modelFolder =
        [modelStore](const std::string& modelID) -> std::optional<std::filesystem::path> {
        auto store = modelStore.lock();
        return store ? store->installFolder(modelID) : std::nullopt;
    };
    services.modelRevision = [modelStore](const std::string& modelID) -> std::string {
        auto store = modelStore.lock();
        const auto manifest = store ? store->manifest(modelID) : std::nullopt;
        return manifest ? manifest->assetRevision : std::string();
    };
    std::weak_ptr<ModelSelection> selection = live.selection;
    services.recordASRLoadFailure = [selection](const std::string& modelID,
                                                std::exception_ptr error) {
        if (auto strong = selection.lock()) {
            strong->recordASRLoadFailure(modelID, error);
        }
    };
    services.beginPendingCleanupModelRepairIfPossible = [selection] {
        if (auto strong = selection.lock()) {
            strong->beginPendingCleanupModelRepairIfPossible();
        }
    };
    services.dictationVocabularyPolicy = [selection] {
        auto strong = selection.lock();
        return strong ? strong->dictationVocabularyPolicy() : VocabularyPolicy::disabled;
    };
    // No screen vocabulary: this desktop has no screen-context reader wired in yet.
    return services;
}

} // namespace

LiveApplication makeLiveApplication(MainExecutor& main, AppSettings& settings,
                                    std::shared_ptr<ModelAvailabilityCenter> center,
                                    const LaunchFoundation& foundation) {
    LiveApplication live;
    live.center = center;
    live.store = foundation.store;
    live.backends = std::make_shared<LiveApplication::Backends>();
    auto& backends = *live.backends;
    backends.registry = std::make_shared<ASRModelRegistry>(liveRecognitionCatalogs(
        {backends.speech, backends.speechTarget, blockingWorkPool(), backends.continuous}));
    live.modelStore = makeCenterStoreAccess(center);

    const HostEnvironment host = HostEnvironment::current();
    live.selection = ModelSelection::make(ModelSelection::Environment{
        .main = main,
        .settings = settings,
        .store = live.modelStore,
        .modelDescriptors = backends.registry->descriptors(),
        // The speaker-label models' compiled bundles cannot run on this desktop.
        .diarizationDescriptors = offeredDiarizationDescriptors(host),
        // No streaming voice-detection engine runs on this desktop; the energy check of the
        // finished recording stands in for it.
        .vadEngine = nullptr,
        .recordEvent = recordEvent,
        .now = [] { return Date::now(); },
        .hostMacOSMajorVersion = host.macOSMajorVersion,
        .physicalMemoryBytes = host.physicalMemoryBytes,
        .analysisRunning = {},
        .speechWorkHoldsModel = {},
        .languageModelMemoryPressure = {},
    });
    AppModelFeatures features;
    ModelSelection::connectFeatures(features, live.selection);

    std::error_code ignored;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ignored);
    std::shared_ptr<platform::FileManagerReveal> reveal = platform::makeLinuxFileManagerReveal();
    live.model = AppModel::make(AppModel::Dependencies{
        .main = main,
        .clock = std::make_shared<SystemClock>(SystemClock::Kind::monotonic),
        .continuousClock = std::make_shared<SystemClock>(SystemClock::Kind::continuous),
        .today = [] { return Date::now(); },
        .settings = settings,
        .models = makeCenterAvailability(std::move(center)),
        .storageManager = nullptr,
        .permissionClient = livePermissionClient(main, live),
        .loginItem = std::make_shared<platform::XDGAutostartLoginItem>(
            platform::defaultAutostartEntry(environmentVariable), program),
        .memoryPressure = platform::makeLinuxMemoryPressureMonitor(),
        .availableMicrophones = listMicrophones,
        .background = &blockingWorkPool(),
        .recordEvent = recordEvent,
        .revealFolder =
            [reveal](const std::filesystem::path& folder) { reveal->showFolder(folder); },
        .features = features,
        .asrEngineFactory = backends.registry->engineFactory(),
        // No speaker-label model is offered on this desktop (see above): nothing to make.
        .diarizationEngineFactory = {},
        // The clean-up language model has no engine on this desktop yet.
        .cleanupEngineFactory = {},
        .makeDefaultCleanupEngine = {},
        .cleanupIdleUnloadDelay = 300,
        .dictation = liveDictationServices(main, live, foundation),
    });
    live.selection->attach(live.model);
    // The login item is the autostart entry: its folder is where it lives.
    live.model->showLoginItemSettings = [reveal] {
        reveal->showFolder(platform::defaultAutostartEntry(environmentVariable).parent_path());
    };
    // No relaunch: a new instance started now would hand its start to this one (the single
    // instance has no wait for the old process to end).
    live.backends->soundProbe->onChange = [weak = std::weak_ptr<AppModel>(live.model)] {
        if (auto model = weak.lock()) {
            model->refreshPermissions();
        }
    };
    return live;
}

} // namespace vell
