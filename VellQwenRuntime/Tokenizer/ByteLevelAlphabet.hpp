#pragma once

// GPT-2's byte-level alphabet: printable bytes stand for themselves, the other 68 bytes (in
// increasing order) for U+0100 onwards, so every byte has a visible one-character form. Shared
// by every byte-level BPE tokenizer. Built once, on first use; read-only afterwards.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace vell {

struct ByteLevelAlphabet {
    std::array<std::string, 256> byteToUnicode;
    std::unordered_map<char32_t, std::uint8_t> unicodeToByte;

    static const ByteLevelAlphabet& shared();

private:
    ByteLevelAlphabet();
};

} // namespace vell
