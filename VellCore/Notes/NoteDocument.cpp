#include "VellCore/Notes/NoteDocument.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Normalization.hpp"

#include <string_view>
#include <utility>

namespace vell {

NoteDocument::NoteDocument(ArtifactID id, NoteKind kind, std::string title, std::string userNotes,
                           std::optional<Bytes> userNotesRTF, std::string transcript,
                           std::optional<MeetingTranscript> meetingTranscript,
                           std::optional<URL> audioFileURL,
                           std::optional<ArtifactID> meetingCaptureID,
                           std::optional<CalendarEventSnapshot> calendarEvent,
                           std::optional<NoteSummary> summary, Date createdAt, Date updatedAt)
    : id(id), kind(kind), title(std::move(title)), transcript(std::move(transcript)),
      meetingTranscript(std::move(meetingTranscript)), audioFileURL(std::move(audioFileURL)),
      meetingCaptureID(meetingCaptureID), calendarEvent(std::move(calendarEvent)),
      summary(std::move(summary)), createdAt(createdAt), updatedAt(updatedAt),
      userNotes_(std::move(userNotes)), userNotesRTF_(std::move(userNotesRTF)) {}

void NoteDocument::setUserNotes(std::string notes) {
    if (!equalValues(notes, userNotes_)) {
        userNotesRTF_.reset();
    }
    userNotes_ = std::move(notes);
}

void NoteDocument::replaceUserNotes(std::string notes, std::optional<Bytes> rtf) {
    setUserNotes(std::move(notes));
    setUserNotesRTF(std::move(rtf));
}

bool operator==(const NoteDocument& a, const NoteDocument& b) {
    return a.id == b.id && a.kind == b.kind && equalValues(a.title, b.title) &&
           equalValues(a.userNotes_, b.userNotes_) && a.userNotesRTF_ == b.userNotesRTF_ &&
           a.noteMoments == b.noteMoments && equalValues(a.transcript, b.transcript) &&
           a.meetingTranscript == b.meetingTranscript && a.audioFileURL == b.audioFileURL &&
           a.meetingCaptureID == b.meetingCaptureID && a.calendarEvent == b.calendarEvent &&
           a.summary == b.summary && a.createdAt == b.createdAt && a.updatedAt == b.updatedAt;
}

void encode(JSONEncoder& encoder, const NoteDocument& note) {
    encoder.field("id", note.id);
    encoder.field("kind", note.kind);
    encoder.field("title", note.title);
    encoder.field("userNotes", note.userNotes());
    encoder.field("userNotesRTF", note.userNotesRTF());
    if (!note.noteMoments.empty()) {
        encoder.field("noteMoments", note.noteMoments);
    }
    encoder.field("transcript", note.transcript);
    encoder.field("meetingTranscript", note.meetingTranscript);
    encoder.field("audioFileURL", note.audioFileURL);
    encoder.field("meetingCaptureID", note.meetingCaptureID);
    encoder.field("calendarEvent", note.calendarEvent);
    encoder.field("summary", note.summary);
    encoder.field("createdAt", note.createdAt);
    encoder.field("updatedAt", note.updatedAt);
}

void decode(const JSONDecoder& decoder, NoteDocument& note) {
    NoteDocument value;
    decoder.field("id", value.id);
    decoder.field("kind", value.kind);
    decoder.field("title", value.title);
    decoder.fieldOr("userNotes", value.userNotes_, std::string());
    value.userNotesRTF_ = decoder.fieldIfValid<Bytes>("userNotesRTF");
    value.noteMoments = decoder.fieldIfValid<std::vector<NoteMoment>>("noteMoments")
                            .value_or(std::vector<NoteMoment>());
    decoder.field("transcript", value.transcript);
    decoder.field("meetingTranscript", value.meetingTranscript);
    decoder.field("audioFileURL", value.audioFileURL);
    decoder.field("meetingCaptureID", value.meetingCaptureID);
    decoder.field("calendarEvent", value.calendarEvent);
    value.summary = decoder.fieldIfValid<NoteSummary>("summary");
    decoder.field("createdAt", value.createdAt);
    decoder.field("updatedAt", value.updatedAt);
    note = std::move(value);
}

} // namespace vell

std::size_t
std::hash<vell::NoteDocument>::operator()(const vell::NoteDocument& note) const noexcept {
    vell::ValueHasher hasher;
    hasher.addAll(note.id, note.kind, note.title, note.userNotes());
    // The rich text goes in as one byte string rather than byte by byte.
    const auto& rtf = note.userNotesRTF();
    hasher.combine(rtf ? 1 : 0);
    if (rtf) {
        hasher.combine(std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(rtf->data()), rtf->size())));
    }
    hasher.addAll(note.noteMoments, note.transcript, note.meetingTranscript, note.audioFileURL,
                  note.meetingCaptureID, note.calendarEvent, note.summary, note.createdAt,
                  note.updatedAt);
    return hasher.result();
}
