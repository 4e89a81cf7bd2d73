#pragma once

// A transcript cut into the units a speech aligner can time (words where the language writes
// spaces, single ideographs in Chinese, dictionary words in Japanese), losslessly: the units'
// surfaces put back together give the text exactly. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

struct TranscriptLexicalUnit {
    // The stretch of the text this unit stands for: its token and everything after it up to the
    // next token (for the first unit, everything before it too).
    std::string surface;
    // The token reduced to what is pronounced: letters, digits, marks and the apostrophe U+0027.
    std::string spoken;

    friend bool operator==(const TranscriptLexicalUnit&, const TranscriptLexicalUnit&) = default;

    // `language` is a name or code in any letter case ("Japanese", "ja"); only the exact names
    // and codes of Japanese, Chinese and Cantonese choose their own cut ("ja-JP" does not).
    // Text with ill-formed UTF-8 is read with U+FFFD in place of each ill-formed sequence.
    static std::vector<TranscriptLexicalUnit> split(std::string_view text,
                                                    const std::optional<std::string>& language);
};

} // namespace vell
