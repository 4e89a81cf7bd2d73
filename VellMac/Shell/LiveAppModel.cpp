#include "VellMac/Shell/LiveAppModel.hpp"

#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Diagnostics/DiagnosticsCenter.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/AppModel/CenterAvailability.hpp"
#include "VellMac/AppModel/DesktopPermissionClient.hpp"
#include "VellMac/Shell/LaunchFoundation.hpp"
#include "VellModelStore/Center/ModelAvailabilityCenter.hpp"
#include "VellPlatform/Audio/AudioCapture.hpp"
#include "VellPlatform/DesktopPermissions/DesktopPermissions.hpp"
#include "VellPlatform/FileManager/FileManagerReveal.hpp"
#include "VellPlatform/LaunchAtLogin/LoginItem.hpp"
#include "VellPlatform/Memory/MemoryPressure.hpp"

#include <cstdlib>

namespace vell {

namespace {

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

} // namespace

std::shared_ptr<ModelAvailabilityCenter> makeLiveModelAvailability(MainExecutor& main,
                                                                   const ModelStorePaths& paths) {
    return ModelAvailabilityCenter::makeLive(main, paths, nullptr, {});
}

Task<void> shutdownModelAvailability(std::shared_ptr<ModelAvailabilityCenter> center) {
    co_await center->shutdown();
}

std::shared_ptr<AppModel> makeLiveAppModel(MainExecutor& main, AppSettings& settings,
                                           std::shared_ptr<ModelAvailabilityCenter> center,
                                           const LaunchFoundation& foundation) {
    std::shared_ptr<platform::DesktopPermissions> desktop =
        platform::makeLinuxDesktopPermissions(environmentVariable);
    // The snapshot is taken on the main thread: it reads the answer the sound server gave last
    // and asks again off the main thread for the next one.
    auto reachable = foundation.soundSourceReachable;
    auto soundSourceReachable = [reachable] {
        blockingWorkPool().schedule([reachable] {
            reachable->store(platform::makePulseAudioCapture()->defaultSourceUID().has_value());
        });
        return reachable->load();
    };
    std::error_code ignored;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ignored);
    auto loginItem = std::make_shared<platform::XDGAutostartLoginItem>(
        platform::defaultAutostartEntry(environmentVariable), program);
    std::shared_ptr<platform::MemoryPressureMonitor> memoryPressure =
        platform::makeLinuxMemoryPressureMonitor();
    std::shared_ptr<platform::FileManagerReveal> reveal = platform::makeLinuxFileManagerReveal();

    return AppModel::make(AppModel::Dependencies{
        .main = main,
        .clock = std::make_shared<SystemClock>(SystemClock::Kind::monotonic),
        .continuousClock = std::make_shared<SystemClock>(SystemClock::Kind::continuous),
        .today = [] { return Date::now(); },
        .settings = settings,
        .models = makeCenterAvailability(std::move(center)),
        .storageManager = nullptr,
        .permissionClient = makeDesktopPermissionClient(soundSourceReachable, desktop),
        .loginItem = loginItem,
        .memoryPressure = memoryPressure,
        .availableMicrophones = listMicrophones,
        .background = &blockingWorkPool(),
        .recordEvent =
            [](std::string_view kind, std::string_view detail) {
                DiagnosticsCenter::shared().record(std::string(kind), std::string(detail));
            },
        .revealFolder =
            [reveal](const std::filesystem::path& folder) { reveal->showFolder(folder); },
        .features = {},
        .asrEngineFactory = {},
        .diarizationEngineFactory = {},
        .cleanupEngineFactory = {},
        .makeDefaultCleanupEngine = {},
        .cleanupIdleUnloadDelay = 300,
    });
}

} // namespace vell
