#include "MeetingTranscriptFixtures.hpp"

#include "VellCore/Meeting/MeetingTranscriptExport.hpp"
#include "VellCore/Notes/NoteMarkdown.hpp"
#include "VellCore/Text/CaseMapping.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vell {
namespace {

using namespace meeting_test;
using Format = MeetingTranscriptExportFormat;

MeetingRecordingPause pauseAt(double position, std::optional<double> length) {
    const Date pausedAt = meetingStart + 500 + position;
    return {.pausedAt = pausedAt,
            .resumedAt = length ? std::optional<Date>(pausedAt + *length) : std::nullopt,
            .position = meetingStart + position};
}

// The user opens, pauses for 95 s, and an identified speaker answers.
MeetingTranscript example() {
    auto transcript = document(MeetingSpeakerStatus::complete);
    transcript.speakerEvidence = {{"S1", 129, 135}};
    transcript.speakerOrder = {"system:S1"};
    transcript.accept(segment({.id = 1,
                               .track = MeetingAudioTrackKind::microphone,
                               .offset = 5.2,
                               .duration = 4.6,
                               .tokens = words({"Shall", "we", "start"}, {0, 0.5, 1})}));
    transcript.accept(segment({.id = 2,
                               .offset = 130.4,
                               .duration = 2.6,
                               .tokens = words({"Yes", "let", "us", "begin"}, {0, 0.5, 1, 1.5})}));
    transcript.recordPauses({pauseAt(12, 95)});
    return transcript;
}

TEST(MeetingTranscriptExport, TextAndSubtitlesOfTheExample) {
    auto transcript = example();
    EXPECT_EQ(exportTranscript(transcript, Format::text), transcript.plainText());
    EXPECT_EQ(exportTranscript(transcript, Format::subtitles), "1\n"
                                                               "00:00:05,200 --> 00:00:06,600\n"
                                                               "You: Shall we start\n"
                                                               "\n"
                                                               "2\n"
                                                               "00:02:10,400 --> 00:02:12,300\n"
                                                               "Speaker 1: Yes let us begin\n");
    EXPECT_EQ(exportTranscript(transcript, Format::webVTT), "WEBVTT\n"
                                                            "\n"
                                                            "1\n"
                                                            "00:00:05.200 --> 00:00:06.600\n"
                                                            "You: Shall we start\n"
                                                            "\n"
                                                            "2\n"
                                                            "00:02:10.400 --> 00:02:12.300\n"
                                                            "Speaker 1: Yes let us begin\n");
    // A name the user gave shows in the cues.
    transcript.renameSpeaker("system:S1", "Dana");
    EXPECT_NE(exportTranscript(transcript, Format::subtitles).find("\nDana: Yes let us begin\n"),
              std::string::npos);
}

TEST(MeetingTranscriptExport, MarkdownOfTheExample) {
    EXPECT_EQ(exportTranscript(example(), Format::markdown), "**You** \u00B7 00:05\n"
                                                             "\n"
                                                             "Shall we start\n"
                                                             "\n"
                                                             "_Paused for 2 min_ \u00B7 00:12\n"
                                                             "\n"
                                                             "**Speaker 1** \u00B7 02:10\n"
                                                             "\n"
                                                             "Yes let us begin");
}

TEST(MeetingTranscriptExport, MarkdownEscapesNamesAndKeepsParagraphs) {
    const struct {
        const char* name;
        const char* text;
        const char* expected;
    } cases[] = {
        // Syntax characters of the user's name and text never read as Markdown.
        {"*Dana*", "1. not a list", "**\\*Dana\\*** \u00B7 00:03\n\n1\\. not a list"},
        // Each line of a turn's text is its own paragraph; blank lines are left out.
        {"Dana", "first\n\n  \nsecond", "**Dana** \u00B7 00:03\n\nfirst\n\nsecond"},
    };
    for (const auto& c : cases) {
        auto transcript = document();
        transcript.accept(segment({.id = 1, .offset = 3, .duration = 2, .text = c.text}));
        transcript.renameSpeaker("source:system", c.name);
        EXPECT_EQ(exportTranscript(transcript, Format::markdown), c.expected) << c.name;
    }
}

TEST(MeetingTranscriptExport, MarkdownIsTheNoteTranscriptBody) {
    auto transcript = example();
    transcript.renameSpeaker("system:S1", "Dana *the* host");
    const NoteDocument note(artifact(77), NoteKind::meeting, "Weekly", "", std::nullopt,
                            "Shall we start", transcript, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, meetingStart, meetingStart);
    EXPECT_EQ(exportTranscript(transcript, Format::markdown),
              NoteMarkdown(note, std::nullopt, "UTC").transcript());
}

TEST(MeetingTranscriptExport, CueTextIsOneEscapedLine) {
    auto transcript = document();
    transcript.accept(segment({.id = 1, .offset = 3, .duration = 0, .text = "a<b>&amp;\r\nc\nd"}));
    const auto turns = transcript.turns();
    ASSERT_EQ(turns.size(), 1u);
    ASSERT_EQ(turns[0].text, "a<b>&amp;\r\nc\nd");
    EXPECT_EQ(exportTranscript(transcript, Format::subtitles),
              "1\n00:00:03,000 --> 00:00:03,001\nRemote audio: a<b>&amp;  c d\n");
    EXPECT_EQ(
        exportTranscript(transcript, Format::webVTT),
        "WEBVTT\n\n1\n00:00:03.000 --> 00:00:03.001\nRemote audio: a&lt;b&gt;&amp;amp;  c d\n");
}

TEST(MeetingTranscriptExport, CueTimes) {
    const struct {
        double seconds;
        const char* separator;
        const char* expected;
    } cases[] = {
        {3725.4567, ",", "01:02:05,457"}, {2.0625, ",", "00:00:02,063"},
        {0.0004, ".", "00:00:00.000"},    {-3, ",", "00:00:00,000"},
        {59.9996, ".", "00:01:00.000"},   {360000.5, ",", "100:00:00,500"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(subtitleTime(c.seconds, c.separator), c.expected) << c.seconds;
    }
}

TEST(MeetingTranscriptExport, EmptyAndPausesOnly) {
    auto transcript = document();
    EXPECT_EQ(exportTranscript(transcript, Format::text), "");
    EXPECT_EQ(exportTranscript(transcript, Format::subtitles), "\n");
    EXPECT_EQ(exportTranscript(transcript, Format::webVTT), "WEBVTT\n\n\n");
    transcript.recordPauses({pauseAt(12, 95), pauseAt(70, std::nullopt)});
    EXPECT_EQ(exportTranscript(transcript, Format::text),
              "[00:12] Paused for 2 min\n\n[01:10] Paused");
    EXPECT_EQ(exportTranscript(transcript, Format::subtitles), "\n");
    EXPECT_EQ(exportTranscript(transcript, Format::markdown), "");
    const auto json = nlohmann::json::parse(exportTranscript(transcript, Format::json));
    EXPECT_EQ(json.at("turns"), nlohmann::json::array());
    EXPECT_EQ(json.at("speakers"), nlohmann::json::object());
    EXPECT_EQ(json.at("pauses"),
              nlohmann::json::parse(R"([{"start":12,"duration":95},{"start":70}])"));
}

TEST(MeetingTranscriptExport, StructuredJSON) {
    auto transcript = example();
    transcript.renameSpeaker("system:S1", "Dana");
    transcript.speakerOrder.push_back("system:S9"); // named nowhere in the turns: not listed
    const std::string text = exportTranscript(transcript, Format::json);
    EXPECT_NE(text.find('\n'), std::string::npos); // pretty-printed
    EXPECT_NE(text.back(), '\n');
    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json.at("schemaVersion"), 2);
    EXPECT_EQ(json.at("timeUnit"), "seconds from meeting start");
    EXPECT_EQ(json.at("sessionID"), text::lowercased(session.rawValue.uuidString()));
    EXPECT_EQ(json.at("speakers"),
              nlohmann::json::parse(R"({"source:microphone":"You","system:S1":"Dana"})"));
    EXPECT_EQ(json.at("speakerStatus"), "complete");
    EXPECT_EQ(json.at("transcriptionStatus"), "live");
    EXPECT_EQ(json.at("timingStatus"), std::string(rawValue(transcript.timingStatus())));
    EXPECT_EQ(json.at("pauses"), nlohmann::json::parse(R"([{"start":12,"duration":95}])"));
    ASSERT_EQ(json.at("sources").size(), 2u);
    // Stored segments keep their own upper-case identifier form.
    EXPECT_EQ(json.at("sources")[0].at("id").at("rawValue"), artifact(1).rawValue.uuidString());
    const auto& turns = json.at("turns");
    ASSERT_EQ(turns.size(), 2u);
    const auto& second = turns[1];
    EXPECT_EQ(second.at("speakerID"), "system:S1");
    EXPECT_DOUBLE_EQ(second.at("start").get<double>(), 130.4);
    EXPECT_DOUBLE_EQ(second.at("end").get<double>(), 132.3);
    EXPECT_EQ(second.at("text"), "Yes let us begin");
    EXPECT_EQ(second.at("track"), "system");
    EXPECT_EQ(second.at("sourceID"), text::lowercased(artifact(2).rawValue.uuidString()));
    EXPECT_EQ(second.at("sourceIDs"),
              nlohmann::json::array({text::lowercased(artifact(2).rawValue.uuidString())}));
    EXPECT_EQ(second.at("timingPrecision"), "token");
    EXPECT_EQ(second.at("tokens").size(), 4u);
    EXPECT_EQ(second.at("tokens")[0].at("text"), "Yes");
    for (const char* key : {"id", "unmodifiedText"}) {
        EXPECT_TRUE(second.contains(key)) << key;
    }
    EXPECT_EQ(turns[0].at("speakerID"), "source:microphone");
    EXPECT_EQ(exportTranscript(transcript, Format::json), text); // same bytes twice
}

TEST(MeetingTranscriptExportFormat, RawValuesAndNames) {
    const struct {
        Format format;
        const char* raw;
        const char* name;
    } cases[] = {{Format::text, "txt", "Plain Text"},
                 {Format::markdown, "md", "Markdown"},
                 {Format::subtitles, "srt", "SubRip Subtitles"},
                 {Format::webVTT, "vtt", "WebVTT Subtitles"},
                 {Format::json, "json", "Structured JSON"}};
    std::vector<Format> order;
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.format), c.raw);
        EXPECT_EQ(displayName(c.format), c.name);
        EXPECT_EQ(fromRawValue<Format>(c.raw), c.format);
        order.push_back(c.format);
    }
    const auto all = allCases<Format>();
    EXPECT_EQ(std::vector<Format>(all.begin(), all.end()), order);
    for (const char* other : {"MD", "TXT", "markdown", "subtitles", "webVTT", "text", ""}) {
        EXPECT_EQ(fromRawValue<Format>(other), std::nullopt) << other;
    }
}

} // namespace
} // namespace vell
