#pragma once

// Saving a meeting transcript as a file. Every format is built from the projected turns of the
// whole document; the text formats also from its reading items, display names, time stamps and
// pause wording. UTF-8 without a byte-order mark. Pure; any thread.

#include "VellCore/Meeting/MeetingTranscript.hpp"
#include "VellCore/Meeting/MeetingTranscriptExportFormat.hpp"

#include <string>
#include <string_view>

namespace vell {

// The bytes of the document in `format`:
// - text: `plainText()`;
// - subtitles / webVTT: one numbered cue per turn ("<name>: <text>" on one line, WebVTT text
//   with &, <, > escaped), cues lasting at least a millisecond, pauses left out, "WEBVTT\n\n"
//   before a WebVTT body and one line feed after either;
// - markdown: `markdownTranscript`;
// - json: the structured document (schema version 2, pretty-printed, keys sorted), which fails
//   with the encoder's error on a value it refuses (a number that is not finite).
std::string exportTranscript(const MeetingTranscript& document,
                             MeetingTranscriptExportFormat format);

// The transcript as note Markdown: per turn "**<name>** · <time>", an empty line and the text as
// escaped paragraphs; per pause "_<pause wording>_ · <time>"; items separated by an empty line,
// no line feed at the end. A document without turns gives nothing, even when it has pauses.
std::string markdownTranscript(const MeetingTranscript& document);
// The same for turns the caller has already projected from `document`.
std::string markdownTranscript(const MeetingTranscript& document,
                               const std::vector<MeetingTranscriptTurn>& turns);

// A cue time "hh:mm:ss<separator>mmm": milliseconds rounded half away from zero, negative
// times as zero, hours never wrapped.
std::string subtitleTime(double seconds, std::string_view separator);

} // namespace vell
