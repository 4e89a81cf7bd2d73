#pragma once

// A word of the turn projection: recogniser tokens grouped into one word, in meeting time.
// Part of the projection only; never stored.

#include "VellCore/Records/TranscriptArtifact.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vell {

struct MeetingTranscriptWord {
    // Position of the word's first token in the live segment's token list.
    std::int64_t index = 0;
    std::vector<TranscriptToken> tokens{};
    // The tokens' texts joined and trimmed of white space and line breaks.
    std::string text{};
    // Times from the tokens that hold a letter or digit (all tokens when none does).
    double startTime = 0;
    double endTime = 0;

    MeetingTranscriptWord() = default;
    MeetingTranscriptWord(std::int64_t index, std::vector<TranscriptToken> tokens);

    // Groups recogniser tokens into words, shifted by `offset` seconds and clamped at 0;
    // tokens with bad times or empty text are left out.
    static std::vector<MeetingTranscriptWord> assemble(const std::vector<TranscriptToken>& tokens,
                                                       double offset);
    // One word per aligned token, shifted by `offset`; nothing clamped or left out.
    static std::vector<MeetingTranscriptWord> aligned(const std::vector<TranscriptToken>& tokens,
                                                      double offset);
};

// The texts of `tokens` joined with nothing between them and trimmed of white space and line
// breaks.
std::string joinedTokenText(const std::vector<TranscriptToken>& tokens);
std::string joinedTokenText(std::vector<TranscriptToken>::const_iterator first,
                            std::vector<TranscriptToken>::const_iterator last);

} // namespace vell
