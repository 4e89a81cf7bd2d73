#pragma once

// The Linux network session: each resumed task is one libcurl transfer on a thread of its own.
// Cookies and caches are never used (libcurl keeps none unless asked); only http and https
// are allowed, redirects are not followed. Cancelling aborts the transfer through libcurl's
// progress callback. Dropping the session does not wait for its transfers.

#include "VellPlatform/CrashReporting/NetworkSession.hpp"

#include <memory>

namespace vell::platform {

class CurlNetworkSession final : public NetworkSession {
public:
    explicit CurlNetworkSession(NetworkSessionConfiguration configuration = {});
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
