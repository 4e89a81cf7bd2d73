#pragma once

// The fixed dictation hot-key choices that bindings replaced. Settings written before bindings
// existed still hold one of these raw values, and the activation router reads them.

#include "VellCore/Dictation/DictationShortcutBinding.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"

#include <string_view>

namespace vell {

enum class HotkeyChoice { function, commandShiftSpace, optionSpace, disabled };

template <> struct RawValues<HotkeyChoice> {
    static constexpr std::pair<HotkeyChoice, std::string_view> table[] = {
        {HotkeyChoice::function, "fn"},
        {HotkeyChoice::commandShiftSpace, "command-shift-space"},
        {HotkeyChoice::optionSpace, "option-space"},
        {HotkeyChoice::disabled, "disabled"}};
};

// The identity is the raw value.
inline std::string_view id(HotkeyChoice choice) {
    return rawValue(choice);
}
std::string_view displayName(HotkeyChoice choice);
// The binding a legacy choice stands for.
DictationShortcutBinding shortcutBinding(HotkeyChoice choice);

} // namespace vell
