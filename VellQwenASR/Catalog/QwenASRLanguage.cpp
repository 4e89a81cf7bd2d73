#include "VellQwenASR/Catalog/QwenASRLanguage.hpp"

#include "VellCore/Text/CaseMapping.hpp"

#include <array>
#include <string>

namespace vell {
namespace {

constexpr std::array<std::string_view, 30> displayNames = {
    "Chinese",  "English",    "Cantonese",  "Arabic",    "German",     "French",
    "Spanish",  "Portuguese", "Indonesian", "Italian",   "Korean",     "Russian",
    "Thai",     "Vietnamese", "Japanese",   "Turkish",   "Hindi",      "Malay",
    "Dutch",    "Swedish",    "Danish",     "Finnish",   "Polish",     "Czech",
    "Filipino", "Persian",    "Greek",      "Hungarian", "Macedonian", "Romanian",
};
static_assert(displayNames.size() == std::size(RawValues<QwenASRLanguage>::table));

} // namespace

std::string_view displayName(QwenASRLanguage language) {
    return displayNames[static_cast<std::size_t>(language)];
}

std::optional<QwenASRLanguage> qwenASRLanguage(std::string_view name) {
    const std::string folded = text::caseFolded(name);
    for (const QwenASRLanguage language : allCases<QwenASRLanguage>()) {
        if (text::caseFolded(displayName(language)) == folded)
            return language;
    }
    return std::nullopt;
}

} // namespace vell
