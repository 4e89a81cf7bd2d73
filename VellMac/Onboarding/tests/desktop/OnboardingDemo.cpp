// The Welcome window of a first launch over the setup's fakes, for the desktop test: nothing is
// installed; confirming the language starts a pretend download that reports progress and then
// installs the model; permissions come from the fake's snapshot. Prints "completed" and exits
// when setup finishes.

#include "VellMac/Onboarding/OnboardingView.hpp"
#include "VellMac/Onboarding/tests/FakeOnboardingServices.hpp"
#include "VellMac/UI/QtMainExecutor.hpp"

#include "VellCore/Concurrency/Clock.hpp"

#include <QApplication>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>

namespace {

// The fake's download: prepareModel starts it, eight steps of progress, then installed.
class PretendDownload {
public:
    explicit PretendDownload(vell::testing::FakeOnboardingServices& services)
        : services_(services) {
        timer_.setInterval(150);
        QObject::connect(&timer_, &QTimer::timeout, [this] { advance(); });
        services_.onPrepareModel = [this](const std::string& modelID) {
            step_ = 0;
            modelID_ = modelID;
            timer_.start();
        };
    }

private:
    void advance() {
        if (++step_ > 8) {
            timer_.stop();
            services_.setInstalled(modelID_);
            return;
        }
        vell::PreparationSummary summary;
        summary.kind = vell::PreparationSummary::Kind::downloading;
        summary.modelID = modelID_;
        summary.headline = "Downloading Qwen3 ASR 0.6B";
        summary.fractionCompleted = step_ / 8.0;
        summary.detail = std::to_string(step_ * 150) + ".0 MB of 1.20 GB";
        services_.setSummary(summary);
    }

    vell::testing::FakeOnboardingServices& services_;
    QTimer timer_;
    int step_ = 0;
    std::string modelID_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Kept for the process: a poll's sleep may wake after the event loop has ended.
    vell::QtMainExecutor& main = vell::QtMainExecutor::forProcess();
    const auto closeMain = qScopeGuard([&main] { main.close(); });
    auto clock = std::make_shared<vell::SystemClock>(vell::SystemClock::Kind::monotonic);
    vell::testing::FakeOnboardingServices services;
    PretendDownload download(services);
    services.snapshot = {vell::MicrophonePermissionState::authorized, true, false};
    std::unique_ptr<vell::OnboardingWindow> window;
    vell::OnboardingWindowController controller(
        main, clock, services, [&] { window->show(); },
        [&] {
            std::puts("completed");
            std::fflush(stdout);
            QTimer::singleShot(0, &application, &QApplication::quit);
        });
    window =
        std::make_unique<vell::OnboardingWindow>(controller, vell::design::DesignEnvironment{});
    controller.show();
    const int status = QApplication::exec();
    window.reset();
    return status;
}
