#pragma once

// The live byte source: GETs on the process's shared HTTP client (VellPlatform's CurlClient,
// one libcurl multi handle on one worker thread). Each request streams its body through a
// bounded buffer, so a consumer slower than the network pauses the transfer instead of growing
// memory.
//
// Threading: `stream` may be called from any task, several at once. Transfers run on the
// client's worker thread; bodies are read on the caller's executor. Destroying the streamer
// ends every running transfer of it with CancellationError (delivered by the client's thread
// right after), as does shutting the client down.

#include "VellModelStore/Network/ModelByteStreaming.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace vell {

namespace platform {
class CurlClient;
}

class CurlByteStreamer final : public ModelByteStreaming {
public:
    struct Settings {
        // Protocols a request may use, as libcurl names them ("https", or "http,https" for
        // tests against a server on 127.0.0.1). Redirects are followed to https only.
        std::string allowedProtocols = "https";
        // A transfer that receives nothing for this long ends with a time-out (the connection
        // attempt included).
        long idleTimeoutSeconds = 60;
        // The most one request may take, body included.
        long totalTimeoutSeconds = 3600;
        // Bytes of one body held between the network and its reader.
        std::int64_t bufferLimitBytes = 8 * 1024 * 1024;
        // Size of libcurl's receive buffer, the largest chunk the body delivers.
        long receiveBufferBytes = 512 * 1024;
    };

    // On the process's shared client.
    CurlByteStreamer();
    explicit CurlByteStreamer(Settings settings);
    CurlByteStreamer(Settings settings, std::shared_ptr<platform::CurlClient> client);
    ~CurlByteStreamer() override;
    CurlByteStreamer(const CurlByteStreamer&) = delete;
    CurlByteStreamer& operator=(const CurlByteStreamer&) = delete;

    Task<ByteStreamResponse> stream(URL url, std::int64_t offset) override;

    struct Running;

private:
    Settings settings_;
    std::shared_ptr<platform::CurlClient> client_;
    std::shared_ptr<Running> running_;
};

} // namespace vell
