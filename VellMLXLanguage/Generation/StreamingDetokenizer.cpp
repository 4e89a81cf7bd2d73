#include "VellMLXLanguage/Generation/StreamingDetokenizer.hpp"

#include "VellCore/Text/UTF8.hpp"

namespace vell {

namespace {

// Bytes at the end of `text` that begin a UTF-8 sequence not yet complete.
std::size_t incompleteTail(const std::string& text) {
    const std::size_t n = text.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto byte = static_cast<unsigned char>(text[n - back]);
        if ((byte & 0xC0) == 0x80) {
            continue; // continuation byte: look further back for the lead
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

StreamingDetokenizer::StreamingDetokenizer(
    std::function<std::string(const std::vector<std::int32_t>&)> decode)
    : decode_(std::move(decode)) {}

std::string StreamingDetokenizer::append(std::int32_t id) {
    ids_.push_back(id);
    const std::string text = decode_(ids_);
    const std::size_t complete = text.size() - incompleteTail(text);
    if (complete <= emitted_) {
        return {};
    }
    std::string piece = text.substr(emitted_, complete - emitted_);
    emitted_ = complete;
    return text::repairUTF8(piece);
}

std::string StreamingDetokenizer::finish() {
    const std::string text = decode_(ids_);
    if (text.size() <= emitted_) {
        return {};
    }
    std::string rest = text::repairUTF8(text.substr(emitted_));
    emitted_ = text.size();
    return rest;
}

} // namespace vell
