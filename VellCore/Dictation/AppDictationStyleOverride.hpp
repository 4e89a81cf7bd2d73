#pragma once

// The user's style for one destination application, as the settings list stores it.

#include "VellCore/Dictation/DictationStyle.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace vell {

struct AppDictationStyleOverride {
    // Stored as given; the settings store normalises it before storing.
    std::string bundleIdentifier;
    // Shown when the application itself cannot be found.
    std::string fallbackDisplayName;
    DictationStyle style = DictationStyle::none;

    // The identifier in lower case, not trimmed.
    std::string id() const;

    friend bool operator==(const AppDictationStyleOverride& a, const AppDictationStyleOverride& b);
};

// {"bundleIdentifier", "fallbackDisplayName", "style"}: all required; style as its raw text.
void encode(JSONEncoder& encoder, const AppDictationStyleOverride& override);
void decode(const JSONDecoder& decoder, AppDictationStyleOverride& override);

} // namespace vell

template <> struct std::hash<vell::AppDictationStyleOverride> {
    std::size_t operator()(const vell::AppDictationStyleOverride& override) const noexcept;
};
