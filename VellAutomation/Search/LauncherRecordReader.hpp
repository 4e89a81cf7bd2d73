#pragma once

// Splits a tool's output into records ended by a separator byte (NUL for file search, the line
// feed for the Shortcuts listing) and hands complete records over in batches. The unended rest is
// held in one buffer bounded at 64 KiB. An actor: `append` and `finish` run one at a time on its
// executor, and the batch handler is awaited before the next chunk is read.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/Task.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vell {

class LauncherRecordReader {
public:
    using Receive = std::function<Task<void>(std::vector<std::string> records)>;

    // The most bytes an unended record may hold.
    static constexpr std::size_t pendingLimit = 65536;

    LauncherRecordReader(std::uint8_t separator, Receive receive);

    // Adds a chunk and delivers the records it completes (empty ones too), each decoded as UTF-8
    // with invalid sequences as U+FFFD. Fails with CommandError "The search tool returned an
    // invalid record." when more than 64 KiB remain unended (that chunk's records are not
    // delivered), and with the handler's error.
    Task<void> append(std::string chunk);
    // Delivers what is left as one last record, if anything is.
    Task<void> finish();

private:
    std::uint8_t separator_;
    Receive receive_;
    std::string pending_;
    SerialExecutor executor_;
};

} // namespace vell
