#pragma once

// The Linux network session: each resumed task is one transfer on the process's shared HTTP
// client (VellPlatform/Network/CurlClient), so a task's completion runs on that client's
// worker thread. Cookies and caches are never used (libcurl keeps none unless asked); only
// http and https are allowed, redirects are not followed. Dropping the session does not wait
// for its transfers; they keep what they use alive.

#include "VellPlatform/CrashReporting/NetworkSession.hpp"

#include <memory>

namespace vell::platform {

class CurlClient;

class CurlNetworkSession final : public NetworkSession {
public:
    // On the process's shared client.
    explicit CurlNetworkSession(NetworkSessionConfiguration configuration = {});
    CurlNetworkSession(NetworkSessionConfiguration configuration,
                       std::shared_ptr<CurlClient> client);
    ~CurlNetworkSession() override;

    std::shared_ptr<DataTask> dataTask(NetworkRequest request,
                                       NetworkCompletion completion) override;
    void invalidateAndCancel() override;
    void finishTasksAndInvalidate() override;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace vell::platform
