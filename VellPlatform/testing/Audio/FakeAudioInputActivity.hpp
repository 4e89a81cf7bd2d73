#pragma once

#include "VellCore/testing/Waiting.hpp"
#include "VellPlatform/Audio/AudioInputActivity.hpp"

#include <mutex>

namespace vell::platform::testing {

// Record streams the test lists; `notify()` plays the server announcing a change. Any thread.
class FakeAudioInputActivity final : public AudioInputActivity {
public:
    FakeAudioInputActivity();

    void setStreams(std::vector<AudioInputStreamInfo> streams);
    // Calls every registered watch, as the server's thread would.
    void notify();
    int watchCount() const;
    // How many times the streams were read.
    int readCount() const;
    // Notified after every read of the streams and every watch added or removed.
    vell::testing::Signal& changes() const;

    std::vector<AudioInputStreamInfo> inputStreams() override;
    std::unique_ptr<Watch> watch(std::function<void()> changed) override;

private:
    struct Registry;
    std::shared_ptr<Registry> registry_;
};

} // namespace vell::platform::testing
