#include "VellQwenRuntime/Tokenizer/ByteLevelAlphabet.hpp"

#include "VellCore/Text/UTF8.hpp"

namespace vell {

ByteLevelAlphabet::ByteLevelAlphabet() {
    char32_t next = 0x100;
    for (unsigned byte = 0; byte < 256; ++byte) {
        const bool printable =
            (byte >= 0x21 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xAC) || (byte >= 0xAE);
        const char32_t scalar = printable ? char32_t(byte) : next++;
        text::appendUTF8(byteToUnicode[byte], scalar);
        unicodeToByte.emplace(scalar, static_cast<std::uint8_t>(byte));
    }
}

const ByteLevelAlphabet& ByteLevelAlphabet::shared() {
    static const ByteLevelAlphabet alphabet;
    return alphabet;
}

} // namespace vell
