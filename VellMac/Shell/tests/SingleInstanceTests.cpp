// One running instance per user, over a real local socket in a temporary runtime folder: the
// first launch serves, a later one hands its links over and is told it may exit.

#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellCore/testing/Waiting.hpp"
#include "VellMac/Shell/SingleInstance.hpp"
#include "VellMac/Shell/tests/ShellTestApplication.hpp"

#include <QLocalSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace vell {
namespace {

using testing::eventually;
using testing::TemporaryFolder;

// A later launch, as a separate process would make it: blocking calls on a thread of its own
// while the first instance's event loop runs here.
SingleInstance::Role claimFromAnotherThread(const std::filesystem::path& socket,
                                            InstanceRequest request) {
    std::atomic<SingleInstance::Role> role{SingleInstance::Role::standalone};
    std::atomic<bool> done{false};
    std::thread later([&] {
        SingleInstance instance(socket);
        role = instance.claim(request);
        done = true;
    });
    const bool finished = eventually([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done.load();
    });
    later.join();
    EXPECT_TRUE(finished);
    return role;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::shellTestApplication() == nullptr) {
            GTEST_SKIP() << "needs a QApplication";
        }
    }
    TemporaryFolder runtime;
    std::filesystem::path socket() const { return runtime / "vell-one" / "instance"; }
};

TEST_F(SingleInstanceTest, theFirstServesAndALaterOneHandsOverItsLinks) {
    SingleInstance first(socket());
    std::vector<InstanceRequest> received;
    first.onRequest([&](const InstanceRequest& request) { received.push_back(request); });
    ASSERT_EQ(first.claim({}), SingleInstance::Role::primary);
    struct stat folder {};
    ASSERT_EQ(stat(socket().parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    EXPECT_EQ(claimFromAnotherThread(socket(), {{"support"}}), SingleInstance::Role::handedOver);
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return received.size() == 1;
    }));
    EXPECT_EQ(received[0].sceneEvents, std::vector<std::string>{"support"});

    EXPECT_EQ(claimFromAnotherThread(socket(), {}), SingleInstance::Role::handedOver);
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return received.size() == 2;
    }));
    EXPECT_TRUE(received[1].sceneEvents.empty());
}

TEST_F(SingleInstanceTest, aSocketLeftByAnInstanceThatEndedIsTakenOver) {
    std::filesystem::create_directories(socket().parent_path());
    std::ofstream(socket()) << "left over";
    SingleInstance instance(socket());
    EXPECT_EQ(instance.claim({}), SingleInstance::Role::primary);
}

TEST_F(SingleInstanceTest, garbageOnTheSocketReachesNobodyAndServingGoesOn) {
    SingleInstance first(socket());
    std::vector<InstanceRequest> received;
    first.onRequest([&](const InstanceRequest& request) { received.push_back(request); });
    ASSERT_EQ(first.claim({}), SingleInstance::Role::primary);

    for (const QByteArray garbage : {QByteArray("not json\n"), QByteArray(20000, 'x')}) {
        QLocalSocket raw;
        raw.connectToServer(QString::fromStdString(socket().string()));
        ASSERT_TRUE(raw.waitForConnected(1000));
        raw.write(garbage);
        raw.flush();
        ASSERT_TRUE(eventually([&] {
            QCoreApplication::processEvents();
            return raw.state() == QLocalSocket::UnconnectedState;
        }));
    }
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(claimFromAnotherThread(socket(), {{"main"}}), SingleInstance::Role::handedOver);
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return received.size() == 1;
    }));
}

} // namespace
} // namespace vell
