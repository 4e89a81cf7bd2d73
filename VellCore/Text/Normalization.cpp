#include "VellCore/Text/Normalization.hpp"

#include "VellCore/Text/ICUSupport.hpp"

#include <functional>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

namespace vell::text {
namespace {

std::string normalize(const icu::Normalizer2& normalizer, std::string_view text) {
    std::string storage;
    const std::string_view input = detail::wellFormed(text, storage);
    std::string out;
    out.reserve(input.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    normalizer.normalizeUTF8(0, detail::piece(input), sink, nullptr, status);
    detail::throwIfFailed(status, "Normalising text");
    return out;
}

// True when the bytes themselves are the NFC form, so they can be compared or hashed directly.
bool alreadyNFC(std::string_view text) {
    if (isASCII(text)) {
        return true;
    }
    if (!isValidUTF8(text)) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const bool normalized = detail::nfcNormalizer().isNormalizedUTF8(detail::piece(text), status);
    detail::throwIfFailed(status, "Checking normalisation");
    return normalized;
}

std::weak_ordering compareBytes(std::string_view a, std::string_view b) {
    // std::string_view compares char_traits<char>, which orders bytes as unsigned; in UTF-8 that
    // is the order of the scalar values.
    const int result = a.compare(b);
    return result < 0 ? std::weak_ordering::less
                      : (result > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

} // namespace

std::string toNFC(std::string_view text) {
    if (alreadyNFC(text)) {
        return std::string(text);
    }
    return normalize(detail::nfcNormalizer(), text);
}

std::string toNFKC(std::string_view text) {
    return normalize(detail::nfkcNormalizer(), text);
}

std::string toNFD(std::string_view text) {
    if (isASCII(text)) {
        return std::string(text);
    }
    return normalize(detail::nfdNormalizer(), text);
}

bool isNFC(std::string_view text) {
    return alreadyNFC(text);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    const bool aNFC = alreadyNFC(a);
    const bool bNFC = alreadyNFC(b);
    if (aNFC && bNFC) {
        return false; // distinct NFC forms are never equivalent
    }
    const std::string aNormal = aNFC ? std::string() : normalize(detail::nfcNormalizer(), a);
    const std::string bNormal = bNFC ? std::string() : normalize(detail::nfcNormalizer(), b);
    return (aNFC ? a : std::string_view(aNormal)) == (bNFC ? b : std::string_view(bNormal));
}

std::size_t canonicalHash(std::string_view text) {
    if (alreadyNFC(text)) {
        return std::hash<std::string_view>{}(text);
    }
    const std::string normal = normalize(detail::nfcNormalizer(), text);
    return std::hash<std::string_view>{}(normal);
}

std::weak_ordering canonicalCompare(std::string_view a, std::string_view b) {
    const bool aNFC = alreadyNFC(a);
    const bool bNFC = alreadyNFC(b);
    if (aNFC && bNFC) {
        return compareBytes(a, b);
    }
    const std::string aNormal = aNFC ? std::string() : normalize(detail::nfcNormalizer(), a);
    const std::string bNormal = bNFC ? std::string() : normalize(detail::nfcNormalizer(), b);
    return compareBytes(aNFC ? a : std::string_view(aNormal), bNFC ? b : std::string_view(bNormal));
}

} // namespace vell::text
