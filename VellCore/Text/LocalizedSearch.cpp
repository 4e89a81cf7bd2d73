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
#include <unordered_map>
#include <vector>

namespace vell::text {
namespace {

// Text is matched through a key: each character (grapheme cluster) becomes its caseless form
// NFD(fold(NFC(c))), and the keys are joined. Folding the composed form makes the key the same
// for every canonically equivalent spelling, also under Turkish rules, where "I" + U+0307 must
// fold as "İ" does. A match must begin and end where a character's key begins or ends, which
// keeps matches on whole characters and lets the ranges map back to the original bytes.
struct Boundary {
    std::size_t key;    // offset into the key
    std::size_t source; // the same position in the source text
};
struct MatchKey {
    std::string key;
    std::vector<Boundary> boundaries; // increasing in both offsets
};

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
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
        if (detail::nfdNormalizer().getDecomposition(c, decomposition)) {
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

// Builds keys character by character. Most characters of a text are single scalars that recur
// many times, so their keys are worked out once per search.
class KeyBuilder {
public:
    KeyBuilder(const Locale& locale, bool turkic)
        : locale_(locale), turkic_(turkic),
          foldOptions_(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT) {}

    void append(std::string& key, std::string_view character) {
        const auto lead = static_cast<unsigned char>(character[0]);
        if (character.size() == 1 && lead < 0x80 && !(turkic_ && lead == 'I')) {
            key.push_back(asciiLower(character[0]));
            return;
        }
        const DecodedScalar first = decodeScalar(character, 0);
        if (first.length != character.size()) {
            if (isOwnKey(character, foldOptions_)) {
                key.append(character);
            } else {
                key.append(slowKey(character));
            }
            return;
        }
        auto [slot, inserted] = singleScalarKeys_.try_emplace(first.scalar);
        if (inserted) {
            slot->second =
                isOwnKey(character, foldOptions_) ? std::string(character) : slowKey(character);
        }
        key.append(slot->second);
    }

private:
    std::string slowKey(std::string_view character) const {
        return toNFD(caseFolded(toNFC(character), locale_));
    }

    const Locale& locale_;
    bool turkic_;
    uint32_t foldOptions_;
    std::unordered_map<char32_t, std::string> singleScalarKeys_;
};

MatchKey matchKey(std::string_view text, KeyBuilder& builder) {
    MatchKey result;
    result.key.reserve(text.size());
    result.boundaries.reserve(text.size() / 4 + 1);
    result.boundaries.push_back({0, 0});
    forEachGrapheme(text, [&](std::string_view character) {
        builder.append(result.key, character);
        result.boundaries.push_back(
            {result.key.size(),
             static_cast<std::size_t>(character.data() - text.data()) + character.size()});
        return true;
    });
    return result;
}

// The source offset of the character boundary at `keyOffset`, or nothing when no character
// begins or ends there.
std::optional<std::size_t> sourceOffset(const MatchKey& key, std::size_t keyOffset) {
    const auto it = std::lower_bound(
        key.boundaries.begin(), key.boundaries.end(), keyOffset,
        [](const Boundary& boundary, std::size_t offset) { return boundary.key < offset; });
    if (it == key.boundaries.end() || it->key != keyOffset) {
        return std::nullopt;
    }
    return it->source;
}

// ASCII text under a non-Turkic locale: every byte is a character except a carriage return
// followed by a line feed, and case folding is ASCII lower-casing.
std::optional<TextRange> asciiRange(std::string_view text, std::string_view query) {
    const auto equalIgnoringCase = [](char a, char b) { return asciiLower(a) == asciiLower(b); };
    auto from = text.begin();
    while (true) {
        const auto found =
            std::search(from, text.end(), query.begin(), query.end(), equalIgnoringCase);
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

std::optional<TextRange>
localizedCaseInsensitiveRange(std::string_view text, std::string_view query, const Locale& locale) {
    if (query.empty() || text.empty()) {
        return std::nullopt;
    }
    const bool turkic = detail::usesTurkicCaseRules(locale);
    if (!turkic && isASCII(text) && isASCII(query)) {
        return asciiRange(text, query);
    }

    KeyBuilder builder(locale, turkic);
    const MatchKey haystack = matchKey(text, builder);
    const std::string needle = matchKey(query, builder).key;
    if (needle.empty()) {
        return std::nullopt;
    }
    for (std::size_t at = haystack.key.find(needle); at != std::string::npos;
         at = haystack.key.find(needle, at + 1)) {
        const auto begin = sourceOffset(haystack, at);
        const auto end = begin ? sourceOffset(haystack, at + needle.size()) : std::nullopt;
        if (begin && end) {
            return TextRange{*begin, *end};
        }
    }
    return std::nullopt;
}

} // namespace vell::text
