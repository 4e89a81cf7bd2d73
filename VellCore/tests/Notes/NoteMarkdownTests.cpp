#include "VellCore/Notes/NoteMarkdown.hpp"

#include "../Meeting/MeetingTranscriptFixtures.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace vell {
namespace {

using namespace meeting_test;

const Date created(763662600); // 2025-03-14 09:30 in Los Angeles (PDT)
const std::string zone = "America/Los_Angeles";
const std::string idLine = "vell_note_id: \"00000000-0000-4000-8000-0000000000ab\"";

NoteDocument note(std::string title, std::string notes = "", std::string transcript = "") {
    NoteDocument document(ArtifactID{*UUID::parse("00000000-0000-4000-8000-0000000000AB")},
                          NoteKind::voiceNote, std::move(title), std::move(notes), std::nullopt,
                          std::move(transcript), std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, created, created);
    return document;
}

TEST(NoteMarkdown, TitlesAndQuoting) {
    struct Case {
        std::string title;
        std::optional<std::string> expected;
    } titles[] = {{"Voice note", std::nullopt},
                  {"  Meeting note \n", std::nullopt},
                  {"   ", std::nullopt},
                  {" Plan ", "Plan"},
                  {"Voice notes", "Voice notes"}};
    for (const Case& c : titles)
        EXPECT_EQ(NoteMarkdown::title(c.title), c.expected) << c.title;

    struct Quote {
        std::string value, expected;
    } quotes[] = {{"", "\"\""},
                  {"a\"b\\c\nd\te\rf", R"("a\"b\\c\nd\te\rf")"},
                  {"\x07|\u2028|\u0085|\uFEFF", R"("\u0007|\u2028|\u0085|\uFEFF")"},
                  {"caf\u00E9 \U0001F600", "\"caf\u00E9 \U0001F600\""}};
    for (const Quote& q : quotes)
        EXPECT_EQ(NoteMarkdown::quoted(q.value), q.expected);
}

TEST(NoteMarkdown, VoiceNoteFiles) {
    NoteMarkdown markdown(
        note(" Groceries ", "\t\u2022\tMilk\r\n\t\u2022\tEggs", "line one\nline two"), std::nullopt,
        zone);
    const std::string front =
        "---\ntitle: \"Groceries\"\ncreated: 2025-03-14T09:30:00-07:00\n" + idLine + "\n---\n";
    EXPECT_EQ(markdown.frontMatter(), front);
    EXPECT_EQ(markdown.notesFile(), front + "\n- Milk\n- Eggs\n");
    EXPECT_EQ(markdown.transcriptFile(), front + "\nline one\n\nline two\n");
    EXPECT_EQ(markdown.summaryFile(), std::nullopt);
    EXPECT_EQ(markdown.document(),
              front + "\n# Notes\n\n- Milk\n- Eggs\n\n# Transcript\n\nline one\n\nline two\n");
    EXPECT_EQ(markdown.handoffDocument(), markdown.document());

    NoteMarkdown empty(note("Voice note"), -5.0, "UTC");
    EXPECT_EQ(empty.notesFile(), "---\ncreated: 2025-03-14T16:30:00Z\n" + idLine + "\n---\n");
    EXPECT_EQ(empty.document(), empty.frontMatter());
}

TEST(NoteMarkdown, DurationsAndCalendarEvent) {
    struct Case {
        double seconds;
        const char* line;
    } durations[] = {{3600, "PT1H"},
                     {3661, "PT1H1M1S"},
                     {90, "PT1M30S"},
                     {59.6, "PT1M"},
                     {0.3, "PT0S"},
                     {2530, "PT42M10S"},
                     {1e300, "PT2500000000000000H"}};
    for (const Case& c : durations) {
        std::string front = NoteMarkdown(note(""), c.seconds, zone).frontMatter();
        EXPECT_NE(front.find(std::string("\nduration: ") + c.line + "\n"), std::string::npos)
            << c.seconds;
    }
    for (double none : {0.0, -1.0, std::nan("")}) {
        EXPECT_EQ(NoteMarkdown(note(""), none, zone).frontMatter().find("duration:"),
                  std::string::npos);
    }

    NoteDocument withEvent = note("Weekly sync");
    CalendarEventSnapshot event;
    event.title = "  ";
    event.startAt = created;
    event.endAt = Date(763664400);
    event.organizer = CalendarPerson{.name = "a@x.org", .email = " a@x.org "};
    event.attendees = {CalendarPerson{.name = "Bo", .email = "bo@x.org"}, CalendarPerson{},
                       CalendarPerson{.name = " Cy "}};
    event.meetingURL = URL::parse("https://meet.example/abc");
    withEvent.calendarEvent = event;
    EXPECT_EQ(NoteMarkdown(withEvent, std::nullopt, zone).frontMatter(),
              "---\ntitle: \"Weekly sync\"\ncreated: 2025-03-14T09:30:00-07:00\n"
              "event_start: 2025-03-14T09:30:00-07:00\nevent_end: 2025-03-14T10:00:00-07:00\n"
              "organizer: \"a@x.org\"\nattendees:\n  - \"Bo <bo@x.org>\"\n  - \"Cy\"\n"
              "meeting_link: \"https://meet.example/abc\"\n" +
                  idLine + "\n---\n");
    withEvent.calendarEvent->attendees = {CalendarPerson{}};
    EXPECT_EQ(NoteMarkdown(withEvent, std::nullopt, zone).frontMatter().find("attendees"),
              std::string::npos);
}

TEST(NoteMarkdown, SummarySection) {
    NoteDocument summarized = note("", "n");
    summarized.summary = NoteSummary{.markdown = "\n## Points\n- *a*\n  ",
                                     .writtenBy = "Claude [Desk]",
                                     .writtenAt = created,
                                     .origin = std::nullopt};
    NoteMarkdown markdown(summarized, std::nullopt, zone);
    const std::string summary =
        "_Written by Claude \\[Desk\\] \u00B7 March 14, 2025 at 9:30 AM_\n\n## Points\n- *a*";
    EXPECT_EQ(markdown.summary(), summary);
    EXPECT_EQ(markdown.summaryFile(), markdown.frontMatter() + "\n" + summary + "\n");
    EXPECT_EQ(markdown.document(),
              markdown.frontMatter() + "\n# Summary\n\n" + summary + "\n\n# Notes\n\nn\n");
    EXPECT_EQ(markdown.handoffDocument(), markdown.frontMatter() + "\n# Notes\n\nn\n");

    summarized.summary->markdown = " \n\t";
    NoteMarkdown blank(summarized, std::nullopt, zone);
    EXPECT_EQ(blank.summary(), "");
    EXPECT_EQ(blank.summaryFile(), std::nullopt);
}

TEST(NoteMarkdown, RichNotesOnlyWhileTheyMatch) {
    const std::string rtf =
        R"({\rtf1\ansi{\fonttbl\f0\fswiss Helvetica;}\pard\f0\fs24 Buy {\b milk}\par now})";
    Bytes bytes(rtf.begin(), rtf.end());
    EXPECT_EQ(NoteMarkdown::notes("Buy milk\r\nnow", bytes), "Buy **milk**\n\nnow");
    EXPECT_EQ(NoteMarkdown::notes("Buy milk\nlater", bytes), "Buy milk\n\nlater");
    Bytes refused(bytes.begin() + 1, bytes.end());
    EXPECT_EQ(NoteMarkdown::notes("Buy milk*", refused), "Buy milk\\*");
}

// A whole paragraph of a megabyte inside one link, with styles changing inside it, is written as
// one link around all of it.
TEST(NoteMarkdown, LongParagraphInOneLink) {
    const std::string target = "https://example.com/" + std::string(1000, 'p');
    std::string words, styled;
    for (int i = 0; i < 200000; ++i) {
        const std::string word = i % 1000 == 999 ? "bold" : "word";
        words += (i > 0 ? " " : "") + word;
        styled += (i > 0 ? " " : "") + (word == "bold" ? "{\\b bold}" : word);
    }
    const std::string rtf = "{\\rtf1\\ansi\\pard {\\field{\\*\\fldinst{HYPERLINK \"" + target +
                            "\"}}{\\fldrslt " + styled + "}}}";
    std::string expected = "[";
    for (std::size_t at = 0; at < words.size();) {
        const std::size_t bold = words.find("bold", at);
        expected += words.substr(at, bold - at);
        if (bold == std::string::npos)
            break;
        expected += "**bold**";
        at = bold + 4;
    }
    expected += "](" + target + ")";
    EXPECT_EQ(NoteMarkdown::notes(words, Bytes(rtf.begin(), rtf.end())), expected);
}

TEST(NoteMarkdown, MeetingTranscriptAndCache) {
    NoteDocument meeting = note("Sync");
    meeting.id = ArtifactID{*UUID::parse("00000000-0000-4000-8000-0000000000CD")};
    auto transcript = document();
    transcript.accept(segment({.id = 1,
                               .track = MeetingAudioTrackKind::microphone,
                               .offset = 65,
                               .duration = 5,
                               .text = "Hi *all*"}));
    transcript.accept(segment({.id = 2,
                               .track = MeetingAudioTrackKind::microphone,
                               .offset = 80,
                               .duration = 10,
                               .text = "Next"}));
    meeting.meetingTranscript = transcript;
    meeting.transcript = "ignored";
    NoteMarkdown markdown(meeting, std::nullopt, zone);
    EXPECT_NE(markdown.frontMatter().find("\nduration: PT1M30S\nspeakers:\n  - \"You\"\n"),
              std::string::npos)
        << markdown.frontMatter();
    EXPECT_EQ(markdown.transcript().rfind("**You** \u00B7 01:05\n\nHi ", 0), 0u)
        << markdown.transcript();
    EXPECT_NE(markdown.transcript().find("\\*all\\*"), std::string::npos);

    // A changed plain transcript renders again instead of reusing the cached parts.
    meeting.meetingTranscript.reset();
    meeting.transcript = "plain now";
    EXPECT_EQ(NoteMarkdown(meeting, std::nullopt, zone).transcript(), "plain now");
    EXPECT_EQ(NoteMarkdown(meeting, std::nullopt, zone).frontMatter().find("speakers"),
              std::string::npos);
}

} // namespace
} // namespace vell
