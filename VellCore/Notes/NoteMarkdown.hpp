#pragma once

// The portable Markdown form of a note, readable without the application's database: the three
// files of a note folder (notes.md, transcript.md, summary.md), the export document and the
// hand-off document given to agent applications. Pure value logic: it reads and writes no file.
// The only shared state is a small process-wide cache of rendered transcripts, guarded by a
// mutex held only for lookups and stores, so values may be made and rendered on any thread.

#include "VellCore/Notes/NoteDocument.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vell {

class NoteMarkdown {
public:
    // `timeZone` is the identifier of the zone every date and time is written in ("UTC",
    // "America/Los_Angeles"); an identifier the time-zone database does not know counts as UTC.
    // `duration` is the recording length as the caller knows it, if at all.
    NoteMarkdown(NoteDocument note, std::optional<double> duration, std::string timeZone);

    // The trimmed title, or nothing for a blank title or the default names "Voice note" and
    // "Meeting note".
    static std::optional<std::string> title(std::string_view title);
    // A text as a double-quoted front matter value, with control and invisible separator
    // characters escaped.
    static std::string quoted(std::string_view value);
    // The notes body for a plain notes text and its rich-text form: the rich text only while
    // its plain text still says exactly what the plain notes say.
    static std::string notes(std::string_view plain, const std::optional<Bytes>& rtf);

    std::string frontMatter() const;
    std::string notes() const;
    std::string transcript() const;
    // Empty when the note has no summary or a blank one.
    std::string summary() const;

    std::string notesFile() const;
    std::string transcriptFile() const;
    std::optional<std::string> summaryFile() const;
    std::string document() const;
    std::string handoffDocument() const;

    const NoteDocument& note() const { return note_; }

    // How many notes' rendered transcripts the process keeps before starting over.
    static constexpr std::size_t cachedTranscripts = 8;

private:
    std::optional<double> recordingDuration() const;
    std::string instant(Date date) const;
    std::string summaryTime(Date date) const;

    NoteDocument note_;
    std::optional<double> duration_;
    std::string timeZone_;
};

} // namespace vell
