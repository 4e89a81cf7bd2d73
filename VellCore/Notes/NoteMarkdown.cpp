#include "VellCore/Notes/NoteMarkdown.hpp"

#include "VellCore/Meeting/MeetingTranscriptExport.hpp"
#include "VellCore/Notes/AgentNoteMoment.hpp"
#include "VellCore/Notes/MarkdownWriter.hpp"
#include "VellCore/Notes/RTFReader.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <fmt/format.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace vell {

namespace {

// One note's rendered transcript, kept in the process-wide cache.
struct TranscriptParts {
    std::optional<MeetingTranscript> meetingTranscript;
    std::string transcript;
    std::vector<std::string> speakers;
    std::string body;
};

std::string trimmed(std::string_view text) {
    return std::string(text::trimmingWhitespacesAndNewlines(text));
}

// Front plus body: the body set off by a blank line and ended by a line feed.
std::string join(const std::string& front, const std::string& body) {
    return body.empty() ? front : front + "\n" + body + "\n";
}

std::string plainInline(const std::string& text) {
    return MarkdownWriter::inlineText({NoteRichText::Run{.text = text}}, 0);
}

std::string isoDuration(double seconds) {
    // Converting a double beyond the 64-bit range is undefined; no recording is that long.
    constexpr double longest = 9e18;
    double rounded = std::min(std::round(seconds), longest);
    std::int64_t s = rounded > 0 ? static_cast<std::int64_t>(rounded) : 0;
    std::string out = "PT";
    if (s > 3599)
        out += std::to_string(s / 3600) + "H";
    if ((s % 3600) / 60 != 0)
        out += std::to_string((s % 3600) / 60) + "M";
    if (s % 60 != 0 || s < 1)
        out += std::to_string(s % 60) + "S";
    return out;
}

std::string person(const CalendarPerson& who) {
    std::string email = trimmed(who.email);
    std::string name = trimmed(who.name.value_or(""));
    if (name.empty() || name == email)
        return email;
    if (!email.empty())
        return name + " <" + email + ">";
    return name;
}

struct CivilTime {
    std::int64_t year;
    int month, day, hour, minute, second;
};

// Seconds since 1970 in local time to calendar fields (proleptic Gregorian).
CivilTime civil(std::int64_t local) {
    std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    std::int64_t secondsOfDay = local - days * 86400;
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t dayOfEra = days - era * 146097;
    std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t mp = (5 * dayOfYear + 2) / 153;
    int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {year,
            month,
            day,
            static_cast<int>(secondsOfDay / 3600),
            static_cast<int>(secondsOfDay % 3600 / 60),
            static_cast<int>(secondsOfDay % 60)};
}

// The zone's offset from UTC at the instant, in seconds.
std::int64_t offsetAt(const std::string& zone, double unixSeconds) {
    std::unique_ptr<icu::TimeZone> tz(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    if (!tz || *tz == icu::TimeZone::getUnknown())
        return 0;
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    tz->getOffset(unixSeconds * 1000.0, false, raw, dst, status);
    return U_SUCCESS(status) ? (static_cast<std::int64_t>(raw) + dst) / 1000 : 0;
}

std::string transcriptBody(const std::string& text) {
    return MarkdownWriter::blocks(MarkdownWriter::plainParagraphs(text, false));
}

TranscriptParts render(const NoteDocument& note) {
    TranscriptParts parts{note.meetingTranscript, note.transcript, {}, {}};
    if (note.meetingTranscript) {
        const MeetingTranscript& meeting = *note.meetingTranscript;
        std::vector<MeetingTranscriptTurn> turns = meeting.projectedTurns(std::nullopt);
        if (!turns.empty()) {
            for (const MeetingTranscriptTurn& turn : turns) {
                std::string name = meeting.displayName(turn.speakerID);
                if (std::find(parts.speakers.begin(), parts.speakers.end(), name) ==
                    parts.speakers.end()) {
                    parts.speakers.push_back(std::move(name));
                }
            }
            parts.body = markdownTranscript(meeting, turns);
            return parts;
        }
    }
    parts.body = transcriptBody(note.transcript);
    return parts;
}

// Rendered transcripts of recent notes, so that the files of one revision project a meeting
// transcript once. Bounded by starting over, not by evicting single entries.
std::mutex cacheLock;
std::map<std::string, std::shared_ptr<const TranscriptParts>> recentTranscripts;

std::shared_ptr<const TranscriptParts> transcriptParts(const NoteDocument& note) {
    std::string key = note.id.rawValue.uuidString();
    {
        std::lock_guard lock(cacheLock);
        auto found = recentTranscripts.find(key);
        if (found != recentTranscripts.end() &&
            found->second->meetingTranscript == note.meetingTranscript &&
            found->second->transcript == note.transcript) {
            return found->second;
        }
    }
    auto parts = std::make_shared<const TranscriptParts>(render(note));
    std::lock_guard lock(cacheLock);
    if (recentTranscripts.size() > NoteMarkdown::cachedTranscripts - 1 &&
        !recentTranscripts.contains(key)) {
        recentTranscripts.clear();
    }
    recentTranscripts[key] = parts;
    return parts;
}

const std::array<const char*, 12> monthNames = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};

} // namespace

NoteMarkdown::NoteMarkdown(NoteDocument note, std::optional<double> duration, std::string timeZone)
    : note_(std::move(note)), duration_(duration), timeZone_(std::move(timeZone)) {}

std::optional<std::string> NoteMarkdown::title(std::string_view title) {
    std::string result = trimmed(title);
    if (result.empty() || result == "Voice note" || result == "Meeting note")
        return std::nullopt;
    return result;
}

std::string NoteMarkdown::quoted(std::string_view value) {
    std::string out = "\"";
    for (std::size_t at = 0; at < value.size();) {
        text::DecodedScalar decoded = text::decodeScalar(value, at);
        at += decoded.length;
        char32_t c = decoded.scalar;
        switch (c) {
        case U'\t':
            out += "\\t";
            continue;
        case U'\n':
            out += "\\n";
            continue;
        case U'\r':
            out += "\\r";
            continue;
        case U'"':
            out += "\\\"";
            continue;
        case U'\\':
            out += "\\\\";
            continue;
        default:
            break;
        }
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF ||
            c == 0xFFFE || c == 0xFFFF) {
            out += fmt::format("\\u{:04X}", static_cast<std::uint32_t>(c));
        } else {
            text::appendUTF8(out, c);
        }
    }
    return out + "\"";
}

std::string NoteMarkdown::notes(std::string_view plain, const std::optional<Bytes>& rtf) {
    // The rich text only dresses up the plain notes: a document too large to hold in memory is
    // written from the plain notes instead of ending the program.
    if (rtf) {
        try {
            if (std::optional<RTFReader> reader = RTFReader::make(*rtf)) {
                NoteRichText rich = reader->read();
                std::string normalized =
                    plain.find('\r') == std::string_view::npos ? std::string(plain) : [&] {
                        std::string s;
                        for (std::size_t i = 0; i < plain.size(); ++i) {
                            if (plain[i] != '\r')
                                s += plain[i];
                            else if (i + 1 < plain.size() && plain[i + 1] == '\n')
                                continue;
                            else
                                s += '\n';
                        }
                        return s;
                    }();
                if (rich.plainText() == normalized)
                    return MarkdownWriter::blocks(rich.paragraphs);
            }
        } catch (const std::bad_alloc&) {
        }
    }
    return MarkdownWriter::blocks(MarkdownWriter::plainParagraphs(plain, true));
}

std::optional<double> NoteMarkdown::recordingDuration() const {
    if (duration_ && std::isfinite(*duration_) && *duration_ > 0)
        return duration_;
    if (!note_.meetingTranscript)
        return std::nullopt;
    const MeetingTranscript& meeting = *note_.meetingTranscript;
    std::optional<double> longest;
    for (const MeetingLiveTranscriptSegment& segment : meeting.sources) {
        double end = segment.startedAt.timeIntervalSinceReferenceDate() -
                     meeting.startedAt().timeIntervalSinceReferenceDate() + segment.duration;
        if (!longest || end > *longest)
            longest = end;
    }
    if (longest && std::isfinite(*longest) && *longest > 0)
        return longest;
    return std::nullopt;
}

std::string NoteMarkdown::instant(Date date) const {
    double unix = std::floor(date.timeIntervalSince1970());
    std::int64_t offset = offsetAt(timeZone_, unix);
    CivilTime t = civil(static_cast<std::int64_t>(unix) + offset);
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", t.year, t.month, t.day,
                                  t.hour, t.minute, t.second);
    if (offset == 0)
        return out + "Z";
    std::int64_t magnitude = offset < 0 ? -offset : offset;
    return out + fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', magnitude / 3600,
                             magnitude % 3600 / 60);
}

std::string NoteMarkdown::summaryTime(Date date) const {
    double unix = std::floor(date.timeIntervalSince1970());
    CivilTime t = civil(static_cast<std::int64_t>(unix) + offsetAt(timeZone_, unix));
    int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    return fmt::format("{} {}, {} at {}:{:02} {}",
                       monthNames[static_cast<std::size_t>(t.month - 1)], t.day, t.year, hour12,
                       t.minute, t.hour < 12 ? "AM" : "PM");
}

std::string NoteMarkdown::frontMatter() const {
    std::vector<std::string> lines{"---"};
    auto keyLine = [&lines](const char* key, const std::string& value) {
        if (!value.empty())
            lines.push_back(std::string(key) + ": " + quoted(value));
    };
    auto list = [&lines](const char* key, const std::vector<std::string>& values) {
        bool any = std::any_of(values.begin(), values.end(),
                               [](const std::string& v) { return !v.empty(); });
        if (!any)
            return;
        lines.push_back(std::string(key) + ":");
        for (const std::string& value : values) {
            if (!value.empty())
                lines.push_back("  - " + quoted(value));
        }
    };
    if (auto heading = title(note_.title))
        keyLine("title", *heading);
    lines.push_back("created: " + instant(note_.createdAt));
    if (auto length = recordingDuration())
        lines.push_back("duration: " + isoDuration(*length));
    if (const auto& event = note_.calendarEvent) {
        keyLine("event", trimmed(event->title));
        lines.push_back("event_start: " + instant(event->startAt));
        lines.push_back("event_end: " + instant(event->endAt));
        if (event->organizer)
            keyLine("organizer", person(*event->organizer));
        std::vector<std::string> attendees;
        for (const CalendarPerson& attendee : event->attendees)
            attendees.push_back(person(attendee));
        list("attendees", attendees);
        if (event->meetingURL)
            keyLine("meeting_link", event->meetingURL->absoluteString());
    }
    list("speakers", transcriptParts(note_)->speakers);
    keyLine("vell_note_id", note_.id.rawValue.description());
    lines.push_back("---");
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

std::string NoteMarkdown::notes() const {
    return notes(note_.userNotes(), note_.userNotesRTF());
}

std::string NoteMarkdown::transcript() const {
    return transcriptParts(note_)->body;
}

std::string NoteMarkdown::summary() const {
    if (!note_.summary)
        return "";
    std::string markdown = trimmed(note_.summary->markdown);
    if (markdown.empty())
        return "";
    return "_" + plainInline(note_.summary->attribution()) + " \u00B7 " +
           summaryTime(note_.summary->writtenAt) + "_\n\n" + markdown;
}

std::string NoteMarkdown::notesFile() const {
    return join(frontMatter(), notes());
}
std::string NoteMarkdown::transcriptFile() const {
    return join(frontMatter(), transcript());
}

std::optional<std::string> NoteMarkdown::summaryFile() const {
    std::string body = summary();
    if (body.empty())
        return std::nullopt;
    return join(frontMatter(), body);
}

namespace {
std::string sections(const std::vector<std::pair<std::string, std::string>>& parts) {
    std::string out;
    for (const auto& [heading, content] : parts) {
        if (content.empty())
            continue;
        if (!out.empty())
            out += "\n\n";
        out += heading + "\n\n" + content;
    }
    return out;
}
} // namespace

std::string NoteMarkdown::document() const {
    return join(
        frontMatter(),
        sections({{"# Summary", summary()}, {"# Notes", notes()}, {"# Transcript", transcript()}}));
}

std::string NoteMarkdown::handoffDocument() const {
    std::string lines;
    for (const AgentNoteMoment& moment : AgentNoteMoment::moments(note_)) {
        if (!lines.empty())
            lines += "\n";
        lines += "- " + moment.time + " \u00B7 " + plainInline(moment.text);
    }
    return join(frontMatter(), sections({{"# Notes", notes()},
                                         {"## When I wrote each line", lines},
                                         {"# Transcript", transcript()}}));
}

} // namespace vell
