#include "VellCrashDiagnostics/Reporting/RetiringDiagnosticsSession.hpp"

#include <utility>

namespace vell {
namespace {

// A real task seen through its session: it starts only while the session is not retired.
class RetiringDiagnosticsTask final : public platform::DataTask {
public:
    RetiringDiagnosticsTask(std::shared_ptr<platform::DataTask> task,
                            std::shared_ptr<RetiringDiagnosticsSession::Shared> session)
        : task_(std::move(task)), session_(std::move(session)) {}

    State state() const override { return task_->state(); }
    void cancel() override { task_->cancel(); }
    void resume() override {
        {
            // Held while the real task starts, so a retirement cannot slip in between.
            std::lock_guard lock(session_->lock);
            if (session_->networkSession) {
                task_->resume();
                return;
            }
        }
        task_->cancel();
    }

private:
    std::shared_ptr<platform::DataTask> task_;
    std::shared_ptr<RetiringDiagnosticsSession::Shared> session_;
};

} // namespace

RetiringDiagnosticsSession::RetiringDiagnosticsSession(
    std::shared_ptr<platform::NetworkSession> networkSession)
    : shared_(std::make_shared<Shared>()) {
    shared_->networkSession = std::move(networkSession);
}

RetiringDiagnosticsSession::~RetiringDiagnosticsSession() {
    if (auto real = retire()) {
        real->invalidateAndCancel();
    }
}

std::shared_ptr<platform::DataTask>
RetiringDiagnosticsSession::dataTask(platform::NetworkRequest request,
                                     platform::NetworkCompletion completion) {
    {
        std::lock_guard lock(shared_->lock);
        if (shared_->networkSession) {
            auto task =
                shared_->networkSession->dataTask(std::move(request), std::move(completion));
            return std::make_shared<RetiringDiagnosticsTask>(std::move(task), shared_);
        }
    }
    return platform::makeCancelledDataTask(std::move(completion));
}

std::shared_ptr<platform::NetworkSession> RetiringDiagnosticsSession::retire() {
    std::lock_guard lock(shared_->lock);
    return std::exchange(shared_->networkSession, nullptr);
}

void RetiringDiagnosticsSession::invalidateAndCancel() {
    if (auto real = retire()) {
        real->invalidateAndCancel();
    }
}

void RetiringDiagnosticsSession::finishTasksAndInvalidate() {
    if (auto real = retire()) {
        real->finishTasksAndInvalidate();
    }
}

bool RetiringDiagnosticsSession::isRetired() const {
    std::lock_guard lock(shared_->lock);
    return shared_->networkSession == nullptr;
}

} // namespace vell
