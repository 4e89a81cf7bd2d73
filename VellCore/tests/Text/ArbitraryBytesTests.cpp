#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/Collation.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/LocalizedSearch.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace vell::text {
namespace {

// Text read from files and peers may hold any bytes. Every service must read them as the
// repaired text (ill-formed sequences as U+FFFD) and keep its own invariants.
TEST(ArbitraryBytes, EveryServiceReadsThemAsTheRepairedText) {
    // Bytes biased towards UTF-8 lead and continuation bytes, so that both well-formed and
    // broken sequences are common.
    const std::string alphabet =
        "aI \r\n\xC3\xA9\xCC\x81\xE2\x80\xA8\xF0\x9F\x98\x80\xFF\xED\xA0\xF4\x90";
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 16);
    const Locale english("en");

    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        for (int n = length(random); n > 0; --n) {
            bytes.push_back(alphabet[pick(random)]);
        }
        SCOPED_TRACE(round);
        const std::string repaired = repairUTF8(bytes);
        ASSERT_TRUE(isValidUTF8(repaired));

        // Characters tile the input and count like those of the repaired text.
        std::string joined;
        for (std::string_view character : graphemes(bytes)) {
            ASSERT_FALSE(character.empty());
            joined.append(character);
        }
        ASSERT_EQ(joined, bytes);
        ASSERT_EQ(graphemeCount(bytes), graphemeCount(repaired));

        // Offsets convert both ways at every scalar boundary.
        std::size_t units = 0;
        for (auto it = ScalarView(bytes).begin(); it != ScalarView(bytes).end(); ++it) {
            ASSERT_EQ(utf16Offset(bytes, it.offset()), units);
            ASSERT_EQ(utf8Offset(bytes, units), it.offset());
            units += *it >= 0x10000 ? 2 : 1;
        }
        ASSERT_EQ(units, utf16Length(bytes));
        ASSERT_EQ(fromUTF16(toUTF16(bytes)), repaired);

        // Equality, hash and order see the repaired text; results are well-formed.
        ASSERT_TRUE(canonicallyEqual(bytes, repaired));
        ASSERT_EQ(canonicalHash(bytes), canonicalHash(repaired));
        ASSERT_TRUE(isValidUTF8(toNFC(bytes)) && isValidUTF8(toNFD(bytes)));
        ASSERT_EQ(caseFolded(bytes), caseFolded(repaired));
        ASSERT_EQ(localizedCaseInsensitiveCompare(bytes, repaired, english),
                  std::weak_ordering::equivalent);
        ASSERT_EQ(localizedStandardCompare(bytes, repaired, english),
                  std::weak_ordering::equivalent);

        // Trimming returns an inner piece; a text finds itself as a whole.
        const std::string_view trimmed = trimmingWhitespacesAndNewlines(bytes);
        ASSERT_TRUE(trimmed.empty() || bytes.find(trimmed) != std::string::npos);
        if (!bytes.empty()) {
            ASSERT_EQ(localizedCaseInsensitiveRange(bytes, bytes, english),
                      (TextRange{0, bytes.size()}));
        }
    }
}

} // namespace
} // namespace vell::text
