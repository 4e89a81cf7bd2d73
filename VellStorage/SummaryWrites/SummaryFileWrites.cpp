#include "VellStorage/SummaryWrites/SummaryFileWrites.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace vell::storage {

namespace {

struct RecentDigests {
    std::mutex lock;
    std::deque<std::string> digests; // oldest first
};

RecentDigests& recent() {
    static RecentDigests state;
    return state;
}

} // namespace

std::string SummaryFileWrites::digest(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> bytes{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), bytes.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[bytes[i] >> 4]);
        out.push_back(hex[bytes[i] & 0x0F]);
    }
    return out;
}

void SummaryFileWrites::record(std::string_view text) {
    std::string d = digest(text);
    auto& state = recent();
    std::lock_guard guard(state.lock);
    std::erase(state.digests, d);
    state.digests.push_back(std::move(d));
    while (state.digests.size() > capacity)
        state.digests.pop_front();
}

bool SummaryFileWrites::wasWritten(std::string_view text) {
    const std::string d = digest(text);
    auto& state = recent();
    std::lock_guard guard(state.lock);
    return std::find(state.digests.begin(), state.digests.end(), d) != state.digests.end();
}

} // namespace vell::storage
