#include "VellMac/Hotkeys/HotkeyKeyMap.hpp"

#include <array>
#include <utility>

namespace vell::HotkeyKeyMap {

namespace {

using Entry = std::pair<std::uint32_t, std::uint32_t>;

// Stored key code → X key symbol (letters as their lower-case symbols).
constexpr std::array keyTable{
    Entry{0, 'a'},      Entry{1, 's'},      Entry{2, 'd'},      Entry{3, 'f'},
    Entry{4, 'h'},      Entry{5, 'g'},      Entry{6, 'z'},      Entry{7, 'x'},
    Entry{8, 'c'},      Entry{9, 'v'},      Entry{10, 0xA7},    Entry{11, 'b'},
    Entry{12, 'q'},     Entry{13, 'w'},     Entry{14, 'e'},     Entry{15, 'r'},
    Entry{16, 'y'},     Entry{17, 't'},     Entry{18, '1'},     Entry{19, '2'},
    Entry{20, '3'},     Entry{21, '4'},     Entry{22, '6'},     Entry{23, '5'},
    Entry{24, '='},     Entry{25, '9'},     Entry{26, '7'},     Entry{27, '-'},
    Entry{28, '8'},     Entry{29, '0'},     Entry{30, ']'},     Entry{31, 'o'},
    Entry{32, 'u'},     Entry{33, '['},     Entry{34, 'i'},     Entry{35, 'p'},
    Entry{36, 0xFF0D},  Entry{37, 'l'},     Entry{38, 'j'},     Entry{39, '\''},
    Entry{40, 'k'},     Entry{41, ';'},     Entry{42, '\\'},    Entry{43, ','},
    Entry{44, '/'},     Entry{45, 'n'},     Entry{46, 'm'},     Entry{47, '.'},
    Entry{48, 0xFF09},  Entry{49, ' '},     Entry{50, '`'},     Entry{51, 0xFF08},
    Entry{53, 0xFF1B},  Entry{54, 0xFFEC},  Entry{55, 0xFFEB},  Entry{56, 0xFFE1},
    Entry{57, 0xFFE5},  Entry{58, 0xFFE9},  Entry{59, 0xFFE3},  Entry{60, 0xFFE2},
    Entry{61, 0xFFEA},  Entry{62, 0xFFE4},  Entry{64, 0xFFCE},  Entry{65, 0xFFAE},
    Entry{67, 0xFFAA},  Entry{69, 0xFFAB},  Entry{71, 0xFF7F},  Entry{75, 0xFFAF},
    Entry{76, 0xFF8D},  Entry{78, 0xFFAD},  Entry{79, 0xFFCF},  Entry{80, 0xFFD0},
    Entry{81, 0xFFBD},  Entry{82, 0xFFB0},  Entry{83, 0xFFB1},  Entry{84, 0xFFB2},
    Entry{85, 0xFFB3},  Entry{86, 0xFFB4},  Entry{87, 0xFFB5},  Entry{88, 0xFFB6},
    Entry{89, 0xFFB7},  Entry{90, 0xFFD1},  Entry{91, 0xFFB8},  Entry{92, 0xFFB9},
    Entry{96, 0xFFC2},  Entry{97, 0xFFC3},  Entry{98, 0xFFC4},  Entry{99, 0xFFC0},
    Entry{100, 0xFFC5}, Entry{101, 0xFFC6}, Entry{103, 0xFFC8}, Entry{105, 0xFFCA},
    Entry{106, 0xFFCD}, Entry{107, 0xFFCB}, Entry{109, 0xFFC7}, Entry{111, 0xFFC9},
    Entry{113, 0xFFCC}, Entry{114, 0xFF6A}, Entry{115, 0xFF50}, Entry{116, 0xFF55},
    Entry{117, 0xFFFF}, Entry{118, 0xFFC1}, Entry{119, 0xFF57}, Entry{120, 0xFFBF},
    Entry{121, 0xFF56}, Entry{122, 0xFFBE}, Entry{123, 0xFF51}, Entry{124, 0xFF53},
    Entry{125, 0xFF54}, Entry{126, 0xFF52},
};

} // namespace

std::optional<std::uint32_t> keySymbol(std::uint32_t keyCode) {
    for (const auto& [code, symbol] : keyTable) {
        if (code == keyCode) {
            return symbol;
        }
    }
    return std::nullopt;
}

std::uint32_t modifiers(ActivationModifiers stored) {
    namespace M = platform::HotkeyModifier;
    std::uint32_t mask = 0;
    if (stored.contains(ActivationModifiers::command)) {
        mask |= M::super;
    }
    if (stored.contains(ActivationModifiers::shift)) {
        mask |= M::shift;
    }
    if (stored.contains(ActivationModifiers::option)) {
        mask |= M::alt;
    }
    if (stored.contains(ActivationModifiers::control)) {
        mask |= M::control;
    }
    if (stored.contains(ActivationModifiers::function)) {
        mask |= M::super | M::alt;
    }
    return mask;
}

std::optional<platform::HotkeyCombination> combination(const KeyboardShortcutBinding& binding) {
    const auto symbol = keySymbol(binding.keyCode);
    if (!symbol) {
        return std::nullopt;
    }
    return platform::HotkeyCombination{*symbol, modifiers(binding.modifiers)};
}

} // namespace vell::HotkeyKeyMap
