#include "VellCore/Protocols/NoteStoring.hpp"

#include "VellCore/Notes/AgentNoteRevision.hpp"
#include "VellCore/Notes/NoteSummaryUpdateError.hpp"
#include "VellCore/Protocols/StoragePaging.hpp"

#include <algorithm>

namespace vell {

NotePage notePage(const std::vector<NoteDocument>& notes, std::string_view matching,
                  const std::optional<NotePageCursor>& after, std::int64_t limit,
                  const text::Locale& locale) {
    std::optional<storage_paging::OrderKey> cursor;
    if (after) {
        cursor = storage_paging::OrderKey{after->updatedAt, after->id.description()};
    }
    storage_paging::Page<NoteDocument> selected = storage_paging::page(
        notes, matching, cursor, limit, locale,
        [](const NoteDocument& note) {
            return storage_paging::OrderKey{note.updatedAt, note.id.description()};
        },
        [](const NoteDocument& note, std::string_view query, const text::Locale& locale) {
            return storage_paging::matches({note.title, note.userNotes(), note.transcript}, query,
                                           locale);
        });

    NotePage page;
    page.totalCount = selected.totalCount;
    page.notes = std::move(selected.items);
    if (selected.hasMore) {
        const NoteDocument& last = page.notes.back();
        page.nextCursor = NotePageCursor{last.updatedAt, last.id};
    }
    return page;
}

Task<std::optional<URL>> NoteStoring::directory(ArtifactID) {
    co_await resumeOn(executor());
    co_return std::nullopt;
}

Task<std::optional<NoteDocument>> NoteStoring::note(ArtifactID id) {
    co_await resumeOn(executor());
    std::vector<NoteDocument> all = co_await notes();
    for (NoteDocument& candidate : all) {
        if (candidate.id == id) {
            co_return std::optional<NoteDocument>(std::move(candidate));
        }
    }
    co_return std::nullopt;
}

Task<std::optional<NoteDocument>>
NoteStoring::attachMeetingCapture(ArtifactID id, MeetingCaptureArtifact capture) {
    co_await resumeOn(executor());
    std::optional<NoteDocument> found = co_await note(id);
    if (!found) {
        co_return std::nullopt;
    }
    NoteDocument changed = std::move(*found);
    changed.meetingCaptureID = capture.id;
    const std::optional<CapturedAudioArtifact> primary = capture.primaryAudio();
    changed.audioFileURL = primary ? std::optional<URL>(primary->fileURL) : std::nullopt;
    NoteDocument stored = changed;
    co_await upsert(std::move(stored));
    co_return std::optional<NoteDocument>(std::move(changed));
}

Task<std::optional<NoteDocument>>
NoteStoring::noteWithMeetingCaptureID(ArtifactID meetingCaptureID) {
    co_await resumeOn(executor());
    std::vector<NoteDocument> all = co_await notes();
    for (NoteDocument& candidate : all) {
        if (candidate.meetingCaptureID && *candidate.meetingCaptureID == meetingCaptureID) {
            co_return std::optional<NoteDocument>(std::move(candidate));
        }
    }
    co_return std::nullopt;
}

Task<NotePage> NoteStoring::page(std::string matching, std::optional<NotePageCursor> after,
                                 std::int64_t limit) {
    co_await resumeOn(executor());
    const std::vector<NoteDocument> all = co_await notes();
    co_return notePage(all, matching, after, limit, text::Locale::current());
}

Task<std::optional<NoteDocument>> NoteStoring::updateContents(ArtifactID id, std::string title,
                                                              std::string userNotes,
                                                              std::optional<Bytes> userNotesRTF,
                                                              std::string transcript,
                                                              Date updatedAt) {
    co_return co_await updateContents(id, std::move(title), std::move(userNotes),
                                      std::move(userNotesRTF), std::nullopt, std::move(transcript),
                                      updatedAt);
}

Task<std::optional<NoteDocument>>
NoteStoring::updateMeetingTranscript(ArtifactID id, MeetingTranscript document, Date updatedAt) {
    co_await resumeOn(executor());
    std::vector<NoteDocument> all = co_await notes();
    auto found = std::find_if(all.begin(), all.end(),
                              [&](const NoteDocument& candidate) { return candidate.id == id; });
    if (found == all.end()) {
        co_return std::nullopt;
    }
    NoteDocument changed = std::move(*found);
    if (changed.meetingTranscript &&
        changed.meetingTranscript->sessionID() == document.sessionID() &&
        document.revision < changed.meetingTranscript->revision) {
        co_return std::optional<NoteDocument>(std::move(changed)); // stale: kept as stored
    }
    changed.transcript = document.plainText();
    changed.meetingTranscript = std::move(document);
    changed.updatedAt = std::max(changed.updatedAt, updatedAt);
    NoteDocument stored = changed;
    co_await upsert(std::move(stored));
    co_return std::optional<NoteDocument>(std::move(changed));
}

Task<void>
NoteStoring::updateLiveMeetingTranscript(ArtifactID id, MeetingTranscript header,
                                         std::optional<MeetingLiveTranscriptSegment> source,
                                         Date updatedAt) {
    co_await resumeOn(executor());
    const std::optional<NoteDocument> found = co_await note(id);
    if (!found) {
        co_return;
    }
    MeetingTranscript merged = header;
    merged.sources = found->meetingTranscript ? found->meetingTranscript->sources
                                              : std::vector<MeetingLiveTranscriptSegment>{};
    if (source) {
        merged.accept(*source);
    }
    merged.revision = header.revision;
    (void)co_await updateMeetingTranscript(id, std::move(merged), updatedAt);
}

Task<void> NoteStoring::settleFolder(ArtifactID) {
    co_await resumeOn(executor());
}

Task<NoteSummaryWriteResult>
NoteStoring::updateSummary(ArtifactID id, std::optional<NoteSummary> summary,
                           std::optional<std::string> expectedSummaryRevision) {
    co_await resumeOn(executor());
    std::optional<NoteDocument> found = co_await note(id);
    if (!found) {
        throw NoteSummaryUpdateError::noteNotFound();
    }
    if (expectedSummaryRevision &&
        AgentNoteRevision::summaryRevision(found->summary) != *expectedSummaryRevision) {
        throw NoteSummaryUpdateError::summaryChanged();
    }
    NoteDocument changed = std::move(*found);
    changed.summary = summary;
    co_await upsert(std::move(changed));
    NoteSummaryWriteResult result{id, AgentNoteRevision::summaryRevision(summary),
                                  std::move(summary)};
    co_return result;
}

} // namespace vell
