#include "VellCohereRuntime/Language/CohereLanguage.hpp"

#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <string>

namespace vell::cohere_language {

namespace {

struct Row {
    CohereLanguage language;
    std::string_view code;
    std::string_view name;
};

constexpr Row rows[] = {
    {CohereLanguage::arabic, "ar", "Arabic"},     {CohereLanguage::chinese, "zh", "Chinese"},
    {CohereLanguage::dutch, "nl", "Dutch"},       {CohereLanguage::english, "en", "English"},
    {CohereLanguage::french, "fr", "French"},     {CohereLanguage::german, "de", "German"},
    {CohereLanguage::greek, "el", "Greek"},       {CohereLanguage::italian, "it", "Italian"},
    {CohereLanguage::japanese, "ja", "Japanese"}, {CohereLanguage::korean, "ko", "Korean"},
    {CohereLanguage::polish, "pl", "Polish"},     {CohereLanguage::portuguese, "pt", "Portuguese"},
    {CohereLanguage::spanish, "es", "Spanish"},   {CohereLanguage::vietnamese, "vi", "Vietnamese"},
};

const Row& row(CohereLanguage language) {
    return rows[static_cast<int>(language)];
}

} // namespace

std::string_view rawValue(CohereLanguage language) {
    return row(language).code;
}

std::string_view displayName(CohereLanguage language) {
    return row(language).name;
}

std::optional<CohereLanguage> fromRawValue(std::string_view code) {
    for (const auto& r : rows) {
        if (r.code == code) {
            return r.language;
        }
    }
    return std::nullopt;
}

std::optional<CohereLanguage> fromHint(std::string_view hint) {
    const std::string h = text::lowercased(text::trimmingWhitespacesAndNewlines(hint));
    for (const auto& r : rows) {
        if (text::lowercased(r.name) == h) {
            return r.language;
        }
    }
    // The first non-empty piece between "-" separators.
    std::string_view rest = h;
    while (!rest.empty()) {
        const auto dash = rest.find('-');
        const auto piece = rest.substr(0, dash);
        if (!piece.empty()) {
            return fromRawValue(piece);
        }
        if (dash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dash + 1);
    }
    return std::nullopt;
}

} // namespace vell::cohere_language
