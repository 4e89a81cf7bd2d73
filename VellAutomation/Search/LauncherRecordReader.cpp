#include "VellAutomation/Search/LauncherRecordReader.hpp"

#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Text/UTF8.hpp"

namespace vell {

LauncherRecordReader::LauncherRecordReader(std::uint8_t separator, Receive receive)
    : separator_(separator), receive_(std::move(receive)), executor_(sharedThreadPool()) {}

Task<void> LauncherRecordReader::append(std::string chunk) {
    co_await resumeOn(executor_);
    pending_ += chunk;
    std::vector<std::string> batch;
    std::size_t start = 0;
    for (std::size_t end = pending_.find(char(separator_)); end != std::string::npos;
         end = pending_.find(char(separator_), start)) {
        batch.push_back(text::repairUTF8(std::string_view(pending_).substr(start, end - start)));
        start = end + 1;
    }
    pending_.erase(0, start);
    if (pending_.size() > pendingLimit) {
        throw CommandError::invalid("The search tool returned an invalid record.");
    }
    if (!batch.empty()) {
        co_await receive_(std::move(batch));
    }
}

Task<void> LauncherRecordReader::finish() {
    co_await resumeOn(executor_);
    if (pending_.empty()) {
        co_return;
    }
    std::vector<std::string> last{text::repairUTF8(pending_)};
    co_await receive_(std::move(last));
    pending_.clear();
}

} // namespace vell
