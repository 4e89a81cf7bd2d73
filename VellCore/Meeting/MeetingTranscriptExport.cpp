#include "VellCore/Meeting/MeetingTranscriptExport.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Notes/MarkdownWriter.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <set>

namespace vell {

std::string_view displayName(MeetingTranscriptExportFormat format) noexcept {
    switch (format) {
    case MeetingTranscriptExportFormat::text:
        return "Plain Text";
    case MeetingTranscriptExportFormat::markdown:
        return "Markdown";
    case MeetingTranscriptExportFormat::subtitles:
        return "SubRip Subtitles";
    case MeetingTranscriptExportFormat::webVTT:
        return "WebVTT Subtitles";
    case MeetingTranscriptExportFormat::json:
        return "Structured JSON";
    }
    return {};
}

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The record the JSON export writes; encoded only, never read back.
struct MeetingTranscriptJSON {
    struct Turn {
        const MeetingTranscriptTurn* turn;
    };
    struct Pause {
        const MeetingTranscriptPauseMarker* marker;
    };
    const MeetingTranscript* document;
    std::vector<MeetingTranscriptTurn> turns;
    std::vector<MeetingTranscriptPauseMarker> pauses;
};

void encode(JSONEncoder& encoder, const MeetingTranscriptJSON::Turn& value) {
    const MeetingTranscriptTurn& turn = *value.turn;
    std::vector<std::string> sourceIDs;
    for (const auto& id : turn.sourceIDs) {
        sourceIDs.push_back(id.rawValue.description());
    }
    encoder.field("id", turn.id);
    encoder.field("sourceID", turn.sourceID.rawValue.description());
    encoder.field("sourceIDs", sourceIDs);
    encoder.field("track", std::string(rawValue(turn.track)));
    encoder.field("speakerID", turn.speakerID);
    encoder.field("start", turn.startTime);
    encoder.field("end", turn.endTime);
    encoder.field("text", turn.text);
    encoder.field("unmodifiedText", turn.unmodifiedText);
    encoder.field("timingPrecision", std::string(rawValue(turn.precision)));
    encoder.field("tokens", turn.tokens);
}

void encode(JSONEncoder& encoder, const MeetingTranscriptJSON::Pause& value) {
    encoder.field("start", value.marker->time);
    encoder.field("duration", value.marker->duration);
}

void encode(JSONEncoder& encoder, const MeetingTranscriptJSON& value) {
    const MeetingTranscript& document = *value.document;
    std::map<std::string, std::string> speakers;
    std::vector<MeetingTranscriptJSON::Turn> turns;
    for (const auto& turn : value.turns) {
        speakers.try_emplace(turn.speakerID, document.displayName(turn.speakerID));
        turns.push_back({&turn});
    }
    std::vector<MeetingTranscriptJSON::Pause> pauses;
    for (const auto& marker : value.pauses) {
        pauses.push_back({&marker});
    }
    encoder.field("schemaVersion", 2);
    encoder.field("timeUnit", std::string("seconds from meeting start"));
    encoder.field("sessionID", document.sessionID().rawValue.description());
    encoder.field("speakers", speakers);
    encoder.field("turns", turns);
    encoder.field("speakerStatus", std::string(rawValue(document.speakerStatus)));
    encoder.field("transcriptionStatus", std::string(rawValue(document.transcriptionStatus)));
    encoder.field("timingStatus", std::string(rawValue(document.timingStatus())));
    encoder.field("sources", document.sources);
    encoder.field("pauses", pauses);
}

// One reading item as the note Markdown writes it: the speaker's name in bold, then the turn's
// text in paragraphs of its own; a pause in italics. Names and texts are escaped by the writer
// so that the user's characters never read as Markdown syntax.
std::string markdownItem(const MeetingTranscript& document, const MeetingTranscriptItem& item) {
    if (const MeetingTranscriptTurn* turn = item.turnValue()) {
        const std::string name = MarkdownWriter::inlineText(
            {NoteRichText::Run{.text = document.displayName(turn->speakerID)}}, 0);
        return "**" + name + "** \u00B7 " + MeetingTranscript::timestamp(turn->startTime) + "\n\n" +
               MarkdownWriter::blocks(MarkdownWriter::plainParagraphs(turn->text, false));
    }
    const MeetingTranscriptPauseMarker& pause = *item.pauseValue();
    return "_" + pause.text() + "_ \u00B7 " + MeetingTranscript::timestamp(pause.time);
}

std::string subtitles(const MeetingTranscript& document, bool webVTT) {
    const std::string separator = webVTT ? "." : ",";
    std::string body;
    std::size_t number = 0;
    for (const auto& turn : document.turns()) {
        std::string line = document.displayName(turn.speakerID) + ": " + turn.text;
        std::replace(line.begin(), line.end(), '\r', ' ');
        std::replace(line.begin(), line.end(), '\n', ' ');
        if (webVTT) {
            replaceAll(line, "&", "&amp;");
            replaceAll(line, "<", "&lt;");
            replaceAll(line, ">", "&gt;");
        }
        if (number > 0) {
            body += "\n\n";
        }
        body += std::to_string(++number) + "\n" + subtitleTime(turn.startTime, separator) +
                " --> " + subtitleTime(std::max(turn.endTime, turn.startTime + 0.001), separator) +
                "\n" + line;
    }
    return (webVTT ? "WEBVTT\n\n" : "") + body + "\n";
}

} // namespace

std::string subtitleTime(double seconds, std::string_view separator) {
    // std::llround rounds halves away from zero.
    const long long ms = std::max(0LL, std::llround(seconds * 1000));
    char head[64];
    std::snprintf(head, sizeof head, "%02lld:%02lld:%02lld", ms / 3600000, (ms / 60000) % 60,
                  (ms / 1000) % 60);
    char tail[8];
    std::snprintf(tail, sizeof tail, "%03lld", ms % 1000);
    return std::string(head) + std::string(separator) + tail;
}

std::string exportTranscript(const MeetingTranscript& document,
                             MeetingTranscriptExportFormat format) {
    switch (format) {
    case MeetingTranscriptExportFormat::text:
        return document.plainText();
    case MeetingTranscriptExportFormat::subtitles:
        return subtitles(document, false);
    case MeetingTranscriptExportFormat::webVTT:
        return subtitles(document, true);
    case MeetingTranscriptExportFormat::json: {
        const MeetingTranscriptJSON record{&document, document.turns(), document.pauseMarkers()};
        return encodeJSON(record, JSONEncodingOptions{.prettyPrinted = true});
    }
    case MeetingTranscriptExportFormat::markdown:
        return markdownTranscript(document);
    }
    return {};
}

std::string markdownTranscript(const MeetingTranscript& document) {
    return markdownTranscript(document, document.turns());
}

std::string markdownTranscript(const MeetingTranscript& document,
                               const std::vector<MeetingTranscriptTurn>& turns) {
    std::string result;
    if (turns.empty()) {
        return result;
    }
    for (const MeetingTranscriptItem& item : document.readingItems(turns, std::nullopt)) {
        if (!result.empty()) {
            result += "\n\n";
        }
        result += markdownItem(document, item);
    }
    return result;
}

} // namespace vell
