#include "VellCore/Text/Graphemes.hpp"

#include "VellCore/Text/ICUSupport.hpp"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

namespace vell::text {
namespace {

icu::BreakIterator& characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        detail::throwIfFailed(status, "Creating a character break iterator");
        return created;
    }();
    return *iterator;
}

// Runs ICU's character rules over text[begin, end), which must start and end on boundaries, and
// reports each cluster end. Returns false when `emit` asked to stop.
template <typename Emit>
bool icuBoundaries(std::string_view text, std::size_t begin, std::size_t end, Emit& emit) {
    icu::BreakIterator& iterator = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    UText utext = UTEXT_INITIALIZER;
    utext_openUTF8(&utext, text.data() + begin, static_cast<int64_t>(end - begin), &status);
    detail::throwIfFailed(status, "Opening text");
    iterator.setText(&utext, status); // keeps its own shallow clone of the UText
    utext_close(&utext);
    detail::throwIfFailed(status, "Setting break iterator text");
    iterator.first();
    for (int32_t next = iterator.next(); next != icu::BreakIterator::DONE; next = iterator.next()) {
        if (!emit(begin + static_cast<std::size_t>(next))) {
            return false;
        }
    }
    return true;
}

// Scalars whose cluster-break class is Other, Control, CR or LF. Between two of them there is
// always a boundary, except inside CR LF: no joining rule (marks, joiners, Hangul, regional
// indicators, prepended marks) involves them on both sides.
bool isSimple(char32_t scalar) {
    if (scalar < 0x80) {
        return true;
    }
    switch (u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_OTHER:
    case U_GCB_CONTROL:
    case U_GCB_CR:
    case U_GCB_LF:
        return true;
    default:
        return false;
    }
}

// Calls `onBoundary(offset)` for every cluster end after the start of the text, in order, until
// it returns false. Offsets are byte offsets into `text`.
//
// Boundaries between two simple scalars are certain and taken directly; only the stretches
// around other scalars (marks, joiners, Hangul jamo, flags) go through ICU's rules. This keeps
// counting and cutting of ordinary text fast.
template <typename OnBoundary> void forEachBoundary(std::string_view text, OnBoundary onBoundary) {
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
    auto emit = [&](std::size_t offset) {
        return onBoundary(originalOffset.empty() ? offset : originalOffset[offset]);
    };

    std::size_t regionStart = 0; // the last certain boundary
    bool complexRegion = false;  // whether [regionStart, here) needs ICU's rules
    char32_t previous = 0;
    bool previousSimple = true;
    for (std::size_t i = 0; i < input.size();) {
        const DecodedScalar decoded = decodeScalar(input, i);
        const bool simple = isSimple(decoded.scalar);
        if (i > 0) {
            const bool certain =
                previousSimple && simple && !(previous == U'\r' && decoded.scalar == U'\n');
            if (certain) {
                const bool more =
                    complexRegion ? icuBoundaries(input, regionStart, i, emit) : emit(i);
                if (!more) {
                    return;
                }
                regionStart = i;
                complexRegion = false;
            } else {
                complexRegion = true;
            }
        }
        previous = decoded.scalar;
        previousSimple = simple;
        i += decoded.length;
    }
    if (complexRegion) {
        icuBoundaries(input, regionStart, input.size(), emit);
    } else if (!input.empty()) {
        emit(input.size());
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

std::string_view graphemeSuffix(std::string_view text, std::size_t count) {
    // Cluster rules look backwards (flags pair up from the start of a run), so the cut is found
    // by counting from the front.
    const std::size_t total = graphemeCount(text);
    if (count >= total) {
        return text;
    }
    const std::size_t start = graphemePrefix(text, total - count).size();
    return text.substr(start);
}

namespace detail {

void forEachGrapheme(std::string_view text, bool (*visit)(void*, std::string_view), void* context) {
    std::size_t start = 0;
    forEachBoundary(text, [&](std::size_t end) {
        const bool more = visit(context, text.substr(start, end - start));
        start = end;
        return more;
    });
}

} // namespace detail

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
