#include "VellPlatform/CrashReporting/NetworkSession.hpp"

#include <atomic>
#include <utility>

namespace vell::platform {

namespace {

// A task handed out once its session stopped making real ones.
class CancelledDataTask final : public DataTask {
public:
    explicit CancelledDataTask(NetworkCompletion completion) : completion_(std::move(completion)) {}
    State state() const override { return state_.load(); }
    void resume() override {}
    void cancel() override {
        if (state_.exchange(State::completed) != State::completed && completion_) {
            completion_(std::nullopt, NetworkError{true, 0, "cancelled"});
        }
    }

private:
    std::atomic<State> state_{State::suspended};
    NetworkCompletion completion_;
};

} // namespace

std::shared_ptr<DataTask> makeCancelledDataTask(NetworkCompletion completion) {
    auto task = std::make_shared<CancelledDataTask>(std::move(completion));
    task->cancel();
    return task;
}

} // namespace vell::platform
