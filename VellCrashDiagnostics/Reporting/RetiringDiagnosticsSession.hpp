#pragma once

// A network session that can be retired: once retired, nothing queued inside the crash-reporting
// client reaches the network. It is made only around a real session. A task made before the
// retirement but started after it never sends; a request made after it completes at once with
// a cancellation. Any thread.

#include "VellPlatform/CrashReporting/NetworkSession.hpp"

#include <memory>
#include <mutex>

namespace vell {

class RetiringDiagnosticsSession final : public platform::NetworkSession {
public:
    explicit RetiringDiagnosticsSession(std::shared_ptr<platform::NetworkSession> networkSession);
    // Cancels the real session's transfers when it still holds one.
    ~RetiringDiagnosticsSession() override;

    std::shared_ptr<platform::DataTask> dataTask(platform::NetworkRequest request,
                                                 platform::NetworkCompletion completion) override;
    void invalidateAndCancel() override;
    void finishTasksAndInvalidate() override;

    bool isRetired() const;

    // The lock and the real session, shared with the tasks the session made.
    struct Shared {
        std::mutex lock;
        std::shared_ptr<platform::NetworkSession> networkSession;
    };

private:
    std::shared_ptr<platform::NetworkSession> retire();

    std::shared_ptr<Shared> shared_;
};

} // namespace vell
