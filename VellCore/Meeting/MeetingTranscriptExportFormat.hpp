#pragma once

#include "VellCore/Foundation/RawValueEnum.hpp"

#include <string_view>
#include <utility>

namespace vell {

// The file formats a meeting transcript can be saved in. The raw values are the file
// extensions; `displayName` labels the export menu.
enum class MeetingTranscriptExportFormat { text, markdown, subtitles, webVTT, json };

template <> struct RawValues<MeetingTranscriptExportFormat> {
    static constexpr std::pair<MeetingTranscriptExportFormat, std::string_view> table[] = {
        {MeetingTranscriptExportFormat::text, "txt"},
        {MeetingTranscriptExportFormat::markdown, "md"},
        {MeetingTranscriptExportFormat::subtitles, "srt"},
        {MeetingTranscriptExportFormat::webVTT, "vtt"},
        {MeetingTranscriptExportFormat::json, "json"}};
};

// "Plain Text", "Markdown", "SubRip Subtitles", "WebVTT Subtitles", "Structured JSON".
std::string_view displayName(MeetingTranscriptExportFormat format) noexcept;

} // namespace vell
