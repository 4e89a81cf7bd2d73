#include "VellCore/Text/Graphemes.hpp"

#include "VellCore/Text/ICUSupport.hpp"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace vell::text {
namespace {

// Calls `onBoundary(offset)` for every cluster end after the start of the text, in order, until
// it returns false. Offsets are byte offsets into `text`.
template <typename OnBoundary>
void forEachBoundary(std::string_view text, OnBoundary onBoundary) {
    if (isASCII(text)) {
        // In ASCII only a carriage return followed by a line feed joins two bytes.
        for (std::size_t i = 0; i < text.size();) {
            i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            if (!onBoundary(i)) {
                return;
            }
        }
        return;
    }

    std::string repaired;
    const std::string_view input = detail::wellFormed(text, repaired);
    // When the text had to be repaired, map offsets in the repaired copy back to the original.
    std::vector<std::size_t> originalOffset;
    if (input.data() != text.data()) {
        originalOffset.assign(input.size() + 1, 0);
        std::size_t from = 0;
        std::size_t to = 0;
        while (from < text.size()) {
            const DecodedScalar decoded = decodeScalar(text, from);
            originalOffset[to] = from;
            from += decoded.length;
            to += decoded.wellFormed ? decoded.length : 3; // U+FFFD takes three bytes
        }
        originalOffset[to] = from;
    }

    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        detail::throwIfFailed(status, "Creating a character break iterator");
        return created;
    }();

    UErrorCode status = U_ZERO_ERROR;
    UText utext = UTEXT_INITIALIZER;
    utext_openUTF8(&utext, input.data(), static_cast<int64_t>(input.size()), &status);
    detail::throwIfFailed(status, "Opening text");
    iterator->setText(&utext, status);
    utext_close(&utext);
    detail::throwIfFailed(status, "Setting break iterator text");

    iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
        const auto offset = static_cast<std::size_t>(end);
        if (!onBoundary(originalOffset.empty() ? offset : originalOffset[offset])) {
            break;
        }
    }
}

} // namespace

std::size_t graphemeCount(std::string_view text) {
    std::size_t count = 0;
    forEachBoundary(text, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string_view graphemePrefix(std::string_view text, std::size_t count) {
    if (count == 0) {
        return text.substr(0, 0);
    }
    std::size_t end = text.size();
    std::size_t seen = 0;
    forEachBoundary(text, [&](std::size_t offset) {
        if (++seen == count) {
            end = offset;
            return false;
        }
        return true;
    });
    return text.substr(0, end);
}

std::vector<std::string_view> graphemes(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    forEachBoundary(text, [&](std::size_t end) {
        result.push_back(text.substr(start, end - start));
        start = end;
        return true;
    });
    return result;
}

} // namespace vell::text
