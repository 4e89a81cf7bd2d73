#pragma once

// Newline-delimited JSON-RPC on a pair of file descriptors (standard input and output in the
// helper). Incoming bytes are split at line feeds, empty lines skipped; each line is one message.
// Outgoing messages are written whole, each followed by one line feed, strictly one at a time
// in the order they were handed over, so two never interleave on the output.
//
// Two kinds of line are answered here and never reach the server: a "server/discover" request
// (a fixed method-not-found reply, whatever the server's state), and a line longer than the
// line limit, which is skipped up to its line feed and answered with a parse error (so an
// endless line cannot exhaust memory).
//
// Threading: `receive` blocks the calling (plain) thread until the input ends or fails; `send`
// may be called from any thread at any time, also while `receive` runs.

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vell::mcp {

class SerializedStdioTransport {
public:
    // 4 MiB: far above any message of the helper's tools (a summary is at most 20,000
    // characters), far below what would strain memory.
    static constexpr std::size_t defaultMaximumLineBytes = 4 * 1024 * 1024;

    SerializedStdioTransport(int inputDescriptor, int outputDescriptor,
                             std::size_t maximumLineBytes = defaultMaximumLineBytes);

    // Writes `message` and a line feed after every message handed over before it. Throws
    // std::system_error when the write fails; later messages are written normally.
    void send(std::string_view message);

    // Reads until the end of input, handing every message to `onMessage` in order. Returns at
    // the end of input; throws std::system_error when reading fails or a reply of the transport
    // itself cannot be written.
    void receive(const std::function<void(std::string_view message)>& onMessage);

    // The reply to a "server/discover" request; none for any other message (also for text that
    // is not JSON).
    static std::optional<std::string> discoveryFallback(std::string_view message);
    // The reply to a line over the limit.
    static std::string oversizeReply(std::size_t maximumLineBytes);

private:
    void handleLine(std::string_view line,
                    const std::function<void(std::string_view message)>& onMessage);

    int input_;
    int output_;
    std::size_t maximumLineBytes_;
    std::mutex writing_;
};

} // namespace vell::mcp
