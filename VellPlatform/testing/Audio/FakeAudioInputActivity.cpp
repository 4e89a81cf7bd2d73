#include "VellPlatform/testing/Audio/FakeAudioInputActivity.hpp"

#include <map>

namespace vell::platform::testing {

struct FakeAudioInputActivity::Registry {
    std::recursive_mutex mutex;
    std::vector<AudioInputStreamInfo> streams;
    std::map<int, std::function<void()>> watches;
    int next = 0;
    int reads = 0;
    vell::testing::Signal changes;
};

FakeAudioInputActivity::FakeAudioInputActivity() : registry_(std::make_shared<Registry>()) {}

namespace {
class FakeWatch final : public AudioInputActivity::Watch {
public:
    FakeWatch(std::shared_ptr<void> registry, std::function<void()> remove)
        : registry_(std::move(registry)), remove_(std::move(remove)) {}
    ~FakeWatch() override { remove_(); }

private:
    std::shared_ptr<void> registry_;
    std::function<void()> remove_;
};
} // namespace

void FakeAudioInputActivity::setStreams(std::vector<AudioInputStreamInfo> streams) {
    std::lock_guard guard(registry_->mutex);
    registry_->streams = std::move(streams);
}

void FakeAudioInputActivity::notify() {
    std::lock_guard guard(registry_->mutex);
    for (auto& [id, changed] : registry_->watches) {
        changed();
    }
}

int FakeAudioInputActivity::watchCount() const {
    std::lock_guard guard(registry_->mutex);
    return static_cast<int>(registry_->watches.size());
}

int FakeAudioInputActivity::readCount() const {
    std::lock_guard guard(registry_->mutex);
    return registry_->reads;
}

vell::testing::Signal& FakeAudioInputActivity::changes() const {
    return registry_->changes;
}

std::vector<AudioInputStreamInfo> FakeAudioInputActivity::inputStreams() {
    std::lock_guard guard(registry_->mutex);
    ++registry_->reads;
    registry_->changes.notify();
    return registry_->streams;
}

std::unique_ptr<AudioInputActivity::Watch>
FakeAudioInputActivity::watch(std::function<void()> changed) {
    std::lock_guard guard(registry_->mutex);
    const int id = registry_->next++;
    registry_->watches[id] = std::move(changed);
    registry_->changes.notify();
    auto registry = registry_;
    return std::make_unique<FakeWatch>(registry, [registry, id] {
        std::lock_guard inner(registry->mutex);
        registry->watches.erase(id);
        registry->changes.notify();
    });
}

} // namespace vell::platform::testing
