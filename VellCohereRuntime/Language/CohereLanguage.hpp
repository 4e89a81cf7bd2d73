#pragma once

// The languages the Cohere runtime knows: two-letter codes (the decoder prompt's language
// token), English names (the catalog) and the reading of a free-form language hint. Pure values;
// any thread.

#include <array>
#include <optional>
#include <string_view>

namespace vell {

enum class CohereLanguage {
    arabic,
    chinese,
    dutch,
    english,
    french,
    german,
    greek,
    italian,
    japanese,
    korean,
    polish,
    portuguese,
    spanish,
    vietnamese,
};

namespace cohere_language {

// Every case in declaration order.
inline constexpr std::array<CohereLanguage, 14> allCases = {
    CohereLanguage::arabic,  CohereLanguage::chinese,    CohereLanguage::dutch,
    CohereLanguage::english, CohereLanguage::french,     CohereLanguage::german,
    CohereLanguage::greek,   CohereLanguage::italian,    CohereLanguage::japanese,
    CohereLanguage::korean,  CohereLanguage::polish,     CohereLanguage::portuguese,
    CohereLanguage::spanish, CohereLanguage::vietnamese,
};

// "en", "zh", ...
std::string_view rawValue(CohereLanguage language);
// "English", "Chinese", ...
std::string_view displayName(CohereLanguage language);
// Exact, case-sensitive match of a code.
std::optional<CohereLanguage> fromRawValue(std::string_view code);
// From a hint: the English name in any letter case (white space and line breaks around it are
// ignored), or a locale-like text whose first "-"-separated piece is a code ("en-US", "-en").
std::optional<CohereLanguage> fromHint(std::string_view hint);

} // namespace cohere_language

} // namespace vell
