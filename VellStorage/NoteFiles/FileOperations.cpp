#include "VellStorage/NoteFiles/FileOperations.hpp"

#include "VellCore/Foundation/FileWrites.hpp"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <exception>
#include <future>
#include <vector>
#include <memory>
#include <system_error>

namespace vell::storage::files {

namespace fs = std::filesystem;

struct AtomicWriteBatch::Pending {
    std::unique_ptr<vell::files::AtomicReplacement> replacement;
};

void writeAtomically(const fs::path& file, std::string_view bytes) {
    vell::files::writeAtomically(file, bytes, 0666);
}

AtomicWriteBatch::AtomicWriteBatch() = default;
AtomicWriteBatch::~AtomicWriteBatch() = default;

void AtomicWriteBatch::add(const fs::path& file, std::string_view bytes) {
    pending_.push_back(Pending{std::make_unique<vell::files::AtomicReplacement>(file, bytes, 0666)});
}

void AtomicWriteBatch::commit() {
    // The files are synced side by side: each sync waits for a journal commit, and syncs that
    // wait together share one, where one after another they would pay one each.
    std::vector<std::future<void>> others;
    for (std::size_t i = 1; i < pending_.size(); ++i) {
        others.push_back(std::async(std::launch::async,
                                    [&replacement = *pending_[i].replacement] { replacement.sync(); }));
    }
    std::exception_ptr failure;
    try {
        if (!pending_.empty()) pending_.front().replacement->sync();
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto& other : others) {
        try {
            other.get();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    for (auto& entry : pending_) entry.replacement->commit();
    pending_.clear();
}

std::optional<std::string> linkDestination(const fs::path& link) {
    std::error_code error;
    fs::path destination = fs::read_symlink(link, error);
    if (error) return std::nullopt;
    return destination.string();
}

bool entryExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

std::string shortestDecimal(double value) {
    std::array<char, 64> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

} // namespace vell::storage::files
