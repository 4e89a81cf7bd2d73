#pragma once

// Joins recognised texts the way chunk transcripts are joined: each text trimmed of white
// space and line breaks, empty ones skipped, and a separator chosen from the two texts' scripts
// (none before punctuation or between texts of scripts written without spaces such as Han,
// Kana, Hangul or Thai; one space otherwise). Pure; callable from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace vell {

std::string concatenateTranscriptTexts(const std::vector<std::string_view>& texts);

} // namespace vell
