#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellMac/UI/PublishedSignal.hpp"
#include "VellMac/UI/QtMainExecutor.hpp"
#include "WidgetTestApplication.hpp"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace vell {
namespace {

QCoreApplication& application() {
    return testing::widgetApplication();
}

TEST(QtMainExecutorTest, RunsJobsFromAnyThreadInOrderOnTheEventLoopThread) {
    application();
    QtMainExecutor executor;
    std::vector<int> order;
    bool onExecutor = true;
    std::thread other([&] {
        for (int i = 0; i < 3; ++i) {
            executor.schedule([&, i] {
                onExecutor = onExecutor && executor.isCurrent();
                order.push_back(i);
                if (i == 2) {
                    QCoreApplication::quit();
                }
            });
        }
    });
    other.join();
    EXPECT_TRUE(order.empty());
    QCoreApplication::exec();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onExecutor);
}

// The quit ends the event loop while tasks still wait: a sleep that a timer thread wakes
// afterwards, a job a pool thread queues afterwards. The closed executor drops them, with the
// jobs still queued, rather than delivering them to the windows and services that are gone.
TEST(QtMainExecutorTest, AfterClosingQueuedAndLaterJobsAndWokenTasksAreDropped) {
    application();
    ManualClock clock;
    QtMainExecutor executor;
    bool woke = false;
    bool queuedRan = false;
    bool laterRan = false;
    spawn(executor, [&]() -> Task<void> {
        co_await clock.sleep(1);
        woke = true;
    });
    QCoreApplication::processEvents();
    ASSERT_EQ(clock.sleeperCount(), 1U);
    executor.schedule([&] { queuedRan = true; });

    executor.close();
    std::thread([&] {
        clock.advance(1);
        executor.schedule([&] { laterRan = true; });
    }).join();
    QCoreApplication::processEvents();

    EXPECT_FALSE(woke);
    EXPECT_FALSE(queuedRan);
    EXPECT_FALSE(laterRan);
}

TEST(PublishedSignalTest, ObservingEndsWithTheContextObject) {
    application();
    ChangeAnnouncement announcement;
    PublishedProperty<int> property(announcement, 1);
    std::vector<int> seen;
    auto context = std::make_unique<QObject>();
    observe(property, context.get(), [&](const int& value) { seen.push_back(value); });
    property = 2;
    context.reset();
    property = 3;
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(PublishedSignalTest, ChangesAreCoalescedAndSeenAfterTheyAreStored) {
    application();
    ChangeAnnouncement announcement;
    PublishedProperty<int> first(announcement, 0);
    PublishedProperty<int> second(announcement, 0);
    std::vector<std::pair<int, int>> seen;
    QObject context;
    observeChanges(announcement, &context, [&] { seen.emplace_back(first.get(), second.get()); });
    first = 1;
    second = 2;
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 2}}));
}

} // namespace
} // namespace vell
