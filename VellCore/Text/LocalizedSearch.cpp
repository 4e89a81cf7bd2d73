#include "VellCore/Text/LocalizedSearch.hpp"

#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/ICUSupport.hpp"
#include "VellCore/Text/Normalization.hpp"

#include <algorithm>
#include <string>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <vector>

namespace vell::text {
namespace {

// Text is matched through a key: each character (grapheme cluster) becomes its caseless form
// NFD(fold(NFC(c))), and the keys are joined. Folding the composed form makes the key the same
// for every canonically equivalent spelling, also under Turkish rules, where "I" + U+0307 must
// fold as "İ" does. A match must begin and end where a
// character's key begins or ends, which keeps matches on whole characters and lets the ranges
// map back to the original bytes.
struct MatchKey {
    std::string key;
    std::vector<std::size_t> keyBoundaries;    // increasing offsets into key
    std::vector<std::size_t> sourceBoundaries; // the matching offsets into the source text
};

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

const icu::Normalizer2& nfd() {
    static const icu::Normalizer2* instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
        detail::throwIfFailed(status, "Loading NFD data");
        return n;
    }();
    return *instance;
}

// True when the character's key is its own bytes: no scalar decomposes or changes under case
// folding, and its combining marks are already in canonical order. Most text passes, which
// keeps the per-character work free of allocation.
bool isOwnKey(std::string_view character, uint32_t foldOptions) {
    uint8_t lastClass = 0;
    for (auto it = ScalarView(character).begin(); it != ScalarView(character).end(); ++it) {
        if (!it.wellFormed()) {
            return false;
        }
        const auto c = static_cast<UChar32>(*it);
        icu::UnicodeString decomposition;
        if (nfd().getDecomposition(c, decomposition)) {
            return false;
        }
        UChar source[2];
        int32_t sourceLength = 0;
        U16_APPEND_UNSAFE(source, sourceLength, c);
        UChar folded[8];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t foldedLength =
            u_strFoldCase(folded, 8, source, sourceLength, foldOptions, &status);
        if (U_FAILURE(status) || foldedLength != sourceLength ||
            !std::equal(source, source + sourceLength, folded)) {
            return false;
        }
        const uint8_t combiningClass = u_getCombiningClass(c);
        if (combiningClass != 0 && combiningClass < lastClass) {
            return false;
        }
        lastClass = combiningClass;
    }
    return true;
}

void appendCharacterKey(std::string& key, std::string_view character, const Locale& locale,
                        bool turkic) {
    const uint32_t foldOptions = turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT;
    if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80 &&
        !(turkic && character[0] == 'I')) {
        key.push_back(asciiLower(character[0]));
    } else if (isOwnKey(character, foldOptions)) {
        key.append(character);
    } else {
        key.append(toNFD(caseFolded(toNFC(character), locale)));
    }
}

MatchKey matchKey(std::string_view text, const Locale& locale, bool turkic) {
    MatchKey result;
    result.key.reserve(text.size());
    result.keyBoundaries.push_back(0);
    result.sourceBoundaries.push_back(0);
    for (std::string_view character : graphemes(text)) {
        appendCharacterKey(result.key, character, locale, turkic);
        result.keyBoundaries.push_back(result.key.size());
        result.sourceBoundaries.push_back(
            static_cast<std::size_t>(character.data() - text.data()) + character.size());
    }
    return result;
}

// The index of `keyOffset` among the key boundaries, or nothing when it is not one.
std::optional<std::size_t> boundaryIndex(const MatchKey& key, std::size_t keyOffset) {
    const auto it =
        std::lower_bound(key.keyBoundaries.begin(), key.keyBoundaries.end(), keyOffset);
    if (it == key.keyBoundaries.end() || *it != keyOffset) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - key.keyBoundaries.begin());
}

// ASCII text under a non-Turkic locale: every byte is a character except a carriage return
// followed by a line feed, and case folding is ASCII lower-casing.
std::optional<TextRange> asciiRange(std::string_view text, std::string_view query) {
    const auto equalIgnoringCase = [](char a, char b) { return asciiLower(a) == asciiLower(b); };
    auto from = text.begin();
    while (true) {
        const auto found = std::search(from, text.end(), query.begin(), query.end(), equalIgnoringCase);
        if (found == text.end()) {
            return std::nullopt;
        }
        const auto begin = static_cast<std::size_t>(found - text.begin());
        const std::size_t end = begin + query.size();
        const bool splitsStart = begin > 0 && text[begin - 1] == '\r' && text[begin] == '\n';
        const bool splitsEnd = end < text.size() && text[end - 1] == '\r' && text[end] == '\n';
        if (!splitsStart && !splitsEnd) {
            return TextRange{begin, end};
        }
        from = found + 1;
    }
}

} // namespace

std::optional<TextRange> localizedCaseInsensitiveRange(std::string_view text,
                                                       std::string_view query,
                                                       const Locale& locale) {
    if (query.empty() || text.empty()) {
        return std::nullopt;
    }
    const bool turkic = detail::usesTurkicCaseRules(locale);
    if (!turkic && isASCII(text) && isASCII(query)) {
        return asciiRange(text, query);
    }

    const MatchKey haystack = matchKey(text, locale, turkic);
    const std::string needle = matchKey(query, locale, turkic).key;
    if (needle.empty()) {
        return std::nullopt;
    }
    for (std::size_t at = haystack.key.find(needle); at != std::string::npos;
         at = haystack.key.find(needle, at + 1)) {
        const auto first = boundaryIndex(haystack, at);
        const auto last = first ? boundaryIndex(haystack, at + needle.size()) : std::nullopt;
        if (first && last) {
            return TextRange{haystack.sourceBoundaries[*first], haystack.sourceBoundaries[*last]};
        }
    }
    return std::nullopt;
}

} // namespace vell::text
