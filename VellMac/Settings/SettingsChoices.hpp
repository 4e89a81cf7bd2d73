#pragma once

// The small choices the settings store keeps by raw value, and the keycap gesture a shortcut
// summary names.

#include "VellCore/Foundation/RawValueEnum.hpp"

#include <string_view>

namespace vell {

enum class AppAppearance { system, light, dark };
template <> struct RawValues<AppAppearance> {
    static constexpr std::pair<AppAppearance, std::string_view> table[] = {
        {AppAppearance::system, "system"},
        {AppAppearance::light, "light"},
        {AppAppearance::dark, "dark"}};
};

enum class AppTheme { orb, classic };
template <> struct RawValues<AppTheme> {
    static constexpr std::pair<AppTheme, std::string_view> table[] = {
        {AppTheme::orb, "orb"}, {AppTheme::classic, "classic"}};
};

// Where "Summarize with" sends a note.
enum class SummarizeDestination { claude, claudeCowork, claudeCode, chatGPT, codex, cursor, copy };
template <> struct RawValues<SummarizeDestination> {
    static constexpr std::pair<SummarizeDestination, std::string_view> table[] = {
        {SummarizeDestination::claude, "claude"},
        {SummarizeDestination::claudeCowork, "claudeCowork"},
        {SummarizeDestination::claudeCode, "claudeCode"},
        {SummarizeDestination::chatGPT, "chatGPT"},
        {SummarizeDestination::codex, "codex"},
        {SummarizeDestination::cursor, "cursor"},
        {SummarizeDestination::copy, "copy"}};
};

enum class KeycapGesture { hold, doubleTap, press };

} // namespace vell

namespace vell {

// "System", "Light", "Dark".
std::string_view title(AppAppearance appearance);
// "Orb", "Classic".
std::string_view title(AppTheme theme);

} // namespace vell
