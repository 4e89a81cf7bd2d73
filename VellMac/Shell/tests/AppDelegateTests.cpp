// The launch composition and quitting with the real stores in a temporary home, offscreen: the
// parts other areas provide are built in start-up order around a complete container, the first
// window follows onboarding, a launch that cannot make its data folder says so and quits, and a
// quit runs the termination once and records a clean end.

#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellCore/testing/Waiting.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Shell/AppDelegate.hpp"
#include "VellMac/Shell/AppScenes.hpp"
#include "VellMac/Shell/MainWindow.hpp"
#include "VellMac/Shell/tests/ShellTestApplication.hpp"
#include "VellMac/UI/QtMainExecutor.hpp"
#include "VellPlatform/Files/FileLocations.hpp"
#include "VellPlatform/testing/Appearance/FakeAppearance.hpp"
#include "VellStorage/Folders/AppSupportPaths.hpp"

#include <QLabel>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace vell {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::TemporaryFolder;

class FakeHotkeys final : public ShellHotkeys {
public:
    explicit FakeHotkeys(std::vector<std::string>& log) : log_(log) {}
    void start() override { log_.push_back("hotkeys start"); }
    void stop() override { log_.push_back("hotkeys stop"); }
    void configure() override { log_.push_back("hotkeys configure"); }

private:
    std::vector<std::string>& log_;
};

class FakeOnboarding final : public ShellOnboarding {
public:
    explicit FakeOnboarding(std::vector<std::string>& log) : log_(log) {}
    void show() override { log_.push_back("onboarding show"); }

private:
    std::vector<std::string>& log_;
};

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::shellTestApplication() == nullptr) {
            GTEST_SKIP() << "needs a QApplication";
        }
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        unsetenv("VELL_MODEL_ROOT");
        main = new QtMainExecutor;
    }
    void TearDown() override {
        if (delegate) {
            if (!quit) {
                delegate->requestQuit();
                settleUntil([&] { return quit; });
            }
            delegate->applicationWillTerminate();
            delegate.reset();
        }
        // Tasks still suspended when a case ends (the delay before the main menu is installed)
        // are woken later from the clock's thread onto this executor: closed, it drops them, and
        // like the program's own it is kept for the rest of the process.
        if (main != nullptr)
            main->close();
    }
    void makeDelegate() {
        delegate = std::make_unique<AppDelegate>(AppDelegate::Environment{
            .main = *main,
            .settingsFile = home / "config" / "Vell One" / "settings.json",
            .locations = locations,
            .appearance = appearance,
            .log = nullptr,
            .showLaunchFailure = [this](const std::string& message) { failure = message; },
            .quit =
                [this] {
                    log.push_back("quit");
                    quit = true;
                },
        });
    }
    template <class Predicate> bool settleUntil(Predicate predicate) {
        return eventually(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                return predicate();
            },
            20s);
    }
    bool mainWindowShown() {
        return delegate->scenes().mainWindow() != nullptr &&
               delegate->scenes().mainWindow()->isVisible();
    }
    void integrateEverything() {
        auto& in = delegate->integrations;
        in.makeCrashReporting = [this](AppSettings&) {
            log.push_back("crash reporting");
            return std::shared_ptr<void>();
        };
        in.wireAppModel = [this](AppModel&, AppContainer& container) {
            log.push_back(std::string("wire app model") +
                          (container.model ? "" : " without a model"));
        };
        in.launchTask = [this](AppContainer&, const storage::AppSupportPaths& paths) -> Task<void> {
            log.push_back(std::filesystem::exists(paths.databaseFile) ? "launch task"
                                                                      : "launch task, no store");
            co_return;
        };
        in.makeFloatingPanel = [this](AppContainer&) {
            log.push_back("panel");
            return std::make_shared<int>(1);
        };
        in.makeStatusItem = [this](AppContainer&) {
            log.push_back("status item");
            return std::make_shared<int>(2);
        };
        in.makeHotkeys = [this](AppContainer&) {
            log.push_back("hotkeys made");
            return std::make_shared<FakeHotkeys>(log);
        };
        in.makeOnboarding = [this](AppContainer&, std::function<void()> done) {
            log.push_back("onboarding made");
            completeOnboarding = std::move(done);
            return std::make_shared<FakeOnboarding>(log);
        };
        in.pages.main[AppSection::dictation] = [](AppContainer& container, QWidget* parent) {
            EXPECT_NE(container.model, nullptr);
            return new QLabel("the dictation page", parent);
        };
    }

    TemporaryFolder home;
    platform::testing::FakeAppearance appearance;
    const platform::LinuxFileLocations locations;
    QtMainExecutor* main = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    std::vector<std::string> log;
    std::optional<std::string> failure;
    std::function<void()> completeOnboarding;
    bool quit = false;
};

TEST_F(AppDelegateTest, buildsThePartsInStartUpOrderAndOpensTheMainWindowOnceOnboarded) {
    std::filesystem::create_directories(home / "config" / "Vell One");
    std::ofstream(home / "config" / "Vell One" / "settings.json")
        << R"({"values":{"completedOnboarding":{"bool":true}}})";
    makeDelegate();
    integrateEverything();
    delegate->applicationDidFinishLaunching(false);
    ASSERT_TRUE(settleUntil([&] { return mainWindowShown() || failure; })) << log.size();
    ASSERT_FALSE(failure) << *failure;
    settleUntil([&] { return log.size() >= 7; });
    EXPECT_EQ(log,
              (std::vector<std::string>{"crash reporting", "wire app model", "panel", "status item",
                                        "hotkeys made", "hotkeys start", "launch task"}));
    auto* page = qobject_cast<QLabel*>(delegate->scenes().mainWindow()->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(), "the dictation page");
    EXPECT_TRUE(std::filesystem::exists(home / "data" / "Vell One" / "vell.sqlite"));

    log.clear();
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(log, std::vector<std::string>{"hotkeys configure"});

    log.clear();
    EXPECT_EQ(delegate->applicationShouldTerminate(), AppTermination::Reply::terminateLater);
    EXPECT_EQ(delegate->applicationShouldTerminate(), AppTermination::Reply::terminateLater);
    ASSERT_TRUE(settleUntil([&] { return quit; }));
    EXPECT_EQ(log, (std::vector<std::string>{"hotkeys stop", "quit"}));
    EXPECT_TRUE(delegate->model()->isTerminating);
    delegate->applicationWillTerminate();
    delegate.reset();

    std::ifstream events(home / "data" / "Vell One" / "Diagnostics" / "events.jsonl");
    std::string line, last;
    while (std::getline(events, line)) {
        last = line.empty() ? last : line;
    }
    EXPECT_NE(last.find("\"clean_shutdown\""), std::string::npos) << last;
}

TEST_F(AppDelegateTest, withOnboardingIncompleteTheOnboardingWindowComesFirst) {
    makeDelegate();
    integrateEverything();
    delegate->applicationDidFinishLaunching(false);
    ASSERT_TRUE(settleUntil([&] {
        return std::find(log.begin(), log.end(), "onboarding show") != log.end() || failure;
    }));
    EXPECT_FALSE(mainWindowShown());
    // A reopen shows the same onboarding window again rather than a new one.
    delegate->handle({});
    EXPECT_EQ(std::count(log.begin(), log.end(), "onboarding made"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "onboarding show"), 2);
    // Before onboarding, a meeting prompt's "open Notetaker" does nothing.
    delegate->openNotetaker();
    EXPECT_FALSE(mainWindowShown());

    completeOnboarding();
    EXPECT_TRUE(delegate->container()->settings.hasCompletedOnboarding.get());
    ASSERT_TRUE(settleUntil([&] { return mainWindowShown(); }));
    delegate->scenes().mainWindow()->select(AppSection::style);
    delegate->openNotetaker();
    ASSERT_TRUE(settleUntil(
        [&] { return delegate->scenes().mainWindow()->selection() == AppSection::notetaker; }));
}

TEST_F(AppDelegateTest, aLaunchThatCannotMakeItsDataFolderSaysSoAndQuits) {
    std::ofstream(home / "data") << "a file where the data folder should be";
    makeDelegate();
    integrateEverything();
    delegate->applicationDidFinishLaunching(false);
    ASSERT_TRUE(settleUntil([&] { return quit; }));
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->empty());
    EXPECT_EQ(delegate->model(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"crash reporting", "quit"}));
    EXPECT_EQ(delegate->applicationShouldTerminate(), AppTermination::Reply::terminateNow);
}

} // namespace
} // namespace vell
