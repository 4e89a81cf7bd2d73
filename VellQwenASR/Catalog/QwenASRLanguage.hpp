#pragma once

// The 30 languages the Qwen3 speech models recognise. The raw value is the code handed to the
// model ("language en" in the answer); the display name is what a session's language choice is
// matched against.

#include "VellCore/Foundation/RawValueEnum.hpp"

#include <optional>
#include <string_view>

namespace vell {

enum class QwenASRLanguage {
    chinese,
    english,
    cantonese,
    arabic,
    german,
    french,
    spanish,
    portuguese,
    indonesian,
    italian,
    korean,
    russian,
    thai,
    vietnamese,
    japanese,
    turkish,
    hindi,
    malay,
    dutch,
    swedish,
    danish,
    finnish,
    polish,
    czech,
    filipino,
    persian,
    greek,
    hungarian,
    macedonian,
    romanian,
};

template <> struct RawValues<QwenASRLanguage> {
    using L = QwenASRLanguage;
    static constexpr std::pair<L, std::string_view> table[] = {
        {L::chinese, "zh"},    {L::english, "en"},    {L::cantonese, "yue"}, {L::arabic, "ar"},
        {L::german, "de"},     {L::french, "fr"},     {L::spanish, "es"},    {L::portuguese, "pt"},
        {L::indonesian, "id"}, {L::italian, "it"},    {L::korean, "ko"},     {L::russian, "ru"},
        {L::thai, "th"},       {L::vietnamese, "vi"}, {L::japanese, "ja"},   {L::turkish, "tr"},
        {L::hindi, "hi"},      {L::malay, "ms"},      {L::dutch, "nl"},      {L::swedish, "sv"},
        {L::danish, "da"},     {L::finnish, "fi"},    {L::polish, "pl"},     {L::czech, "cs"},
        {L::filipino, "fil"},  {L::persian, "fa"},    {L::greek, "el"},      {L::hungarian, "hu"},
        {L::macedonian, "mk"}, {L::romanian, "ro"},
    };
};

// The English name ("Chinese", "Cantonese", ...).
std::string_view displayName(QwenASRLanguage language);

// The first language, in declaration order, whose display name equals `name` ignoring case;
// codes are not accepted here.
std::optional<QwenASRLanguage> qwenASRLanguage(std::string_view displayName);

} // namespace vell
