#include "VellAutomation/Shortcuts/LauncherShortcuts.hpp"

#include "VellAutomation/Processes/LauncherSystemProcess.hpp"
#include "VellAutomation/Search/LauncherRecordReader.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Text/UTF8.hpp"

#include <memory>
#include <mutex>
#include <set>

namespace vell {
namespace {

constexpr std::string_view toolName = "Apple Shortcuts";

bool isNewline(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U'\u0085' ||
           c == U'\u2028' || c == U'\u2029';
}

// Unicode space separators and the tab.
bool isBlank(char32_t c) {
    return c == U'\t' || c == U' ' || c == U'\u00A0' || c == U'\u1680' ||
           (c >= U'\u2000' && c <= U'\u200A') || c == U'\u202F' || c == U'\u205F' || c == U'\u3000';
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0, offset = 0;
    while (offset < text.size()) {
        const auto scalar = text::decodeScalar(text, offset);
        if (isNewline(scalar.scalar)) {
            if (offset > start) {
                result.push_back(text.substr(start, offset - start));
            }
            offset += scalar.length;
            start = offset;
        } else {
            offset += scalar.length;
        }
    }
    if (offset > start) {
        result.push_back(text.substr(start));
    }
    return result;
}

std::string_view trimmedBlanks(std::string_view text) {
    std::size_t start = 0, end = text.size();
    while (start < end) {
        const auto scalar = text::decodeScalar(text, start);
        if (!isBlank(scalar.scalar)) {
            break;
        }
        start += scalar.length;
    }
    // Walk back scalar by scalar: find the start of the last scalar each time.
    while (end > start) {
        std::size_t last = end - 1;
        while (last > start && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) {
            --last;
        }
        if (!isBlank(text::decodeScalar(text, last).scalar)) {
            break;
        }
        end = last;
    }
    return text.substr(start, end - start);
}

} // namespace

LauncherShortcuts::LauncherShortcuts(std::string tool)
    : tool_(std::move(tool)), executor_(sharedThreadPool()) {}

std::vector<LauncherItem> LauncherShortcuts::parseList(std::string_view listing) {
    std::vector<LauncherItem> items;
    std::set<UUID> taken;
    for (const std::string_view line : lines(listing)) {
        const std::size_t open = line.rfind('(');
        if (open == std::string_view::npos || line.back() != ')') {
            continue;
        }
        const auto identifier = UUID::parse(line.substr(open + 1, line.size() - open - 2));
        if (!identifier || !taken.insert(*identifier).second) {
            continue;
        }
        const std::string_view name = trimmedBlanks(line.substr(0, open));
        if (name.empty()) {
            continue;
        }
        items.push_back(LauncherItem{.id = "shortcut:" + identifier->uuidString(),
                                     .name = std::string(name),
                                     .subtitle = "",
                                     .source = LauncherSource::shortcut,
                                     .target = LauncherTarget::shortcut(*identifier),
                                     .input = std::nullopt});
    }
    return items;
}

Task<std::vector<LauncherItem>> LauncherShortcuts::list() {
    co_await resumeOn(executor_);
    // The items of one listing, each identifier once, in the order the tool printed them.
    struct Catalog {
        std::mutex mutex;
        std::vector<LauncherItem> items;
        std::set<std::string> ids;
    };
    auto catalog = std::make_shared<Catalog>();
    auto reader = std::make_shared<LauncherRecordReader>(
        '\n', [catalog](std::vector<std::string> records) -> Task<void> {
            std::string joined;
            for (std::size_t i = 0; i < records.size(); ++i) {
                joined += (i ? "\n" : "") + records[i];
            }
            std::lock_guard lock(catalog->mutex);
            for (auto& item : parseList(joined)) {
                if (catalog->ids.insert(item.id).second) {
                    catalog->items.push_back(std::move(item));
                }
            }
            co_return;
        });
    LauncherSystemProcess::Receive receive = [reader](std::string chunk) {
        return reader->append(std::move(chunk));
    };
    std::vector<std::string> arguments = {"list", "--show-identifiers"};
    co_await LauncherSystemProcess::stream(tool_, std::move(arguments), std::nullopt,
                                           std::string(toolName), std::move(receive));
    co_await reader->finish();
    std::lock_guard lock(catalog->mutex);
    co_return std::move(catalog->items);
}

Task<void> LauncherShortcuts::run(UUID identifier) {
    co_await resumeOn(executor_);
    std::vector<std::string> arguments = {"run", identifier.uuidString()};
    co_await invoke(std::move(arguments));
}

Task<std::string> LauncherShortcuts::invoke(std::vector<std::string> arguments) {
    const bool running = !arguments.empty() && arguments.front() == "run";
    std::string message;
    try {
        co_return co_await LauncherSystemProcess::run(tool_, arguments, std::nullopt,
                                                      std::string(toolName), 4096);
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (const std::exception& error) {
        message = error.what();
    }
    if (running) {
        message += " Check the target before retrying; actions may already have occurred.";
    }
    throw CommandError::invalid(std::move(message));
}

} // namespace vell
