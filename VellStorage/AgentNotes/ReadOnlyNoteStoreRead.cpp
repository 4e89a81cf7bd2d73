// Note reading for agent applications: one note's notes text, transcript and summary handed out
// in that order from one budget of characters per page. A cursor carries the three offsets and
// the note revision the pages were cut from, so it continues exactly where the previous page
// stopped and turns stale as soon as anything it returns changes.

#include "VellStorage/AgentNotes/ReadOnlyNoteStore.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Notes/AgentNoteMoment.hpp"
#include "VellCore/Notes/AgentNoteRevision.hpp"
#include "VellCore/Notes/NoteMarkdown.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellStorage/AgentNotes/AgentNoteCursors.hpp"
#include "VellStorage/AgentNotes/AgentNoteStoreError.hpp"

#include <algorithm>

namespace vell::storage {

namespace {

constexpr std::size_t maximumTitleCharacters = 500;

// One of the three texts with its characters located once.
class CharacterText {
public:
    explicit CharacterText(std::string_view text)
        : text_(text), characters_(text::graphemes(text)) {}

    std::int64_t length() const { return static_cast<std::int64_t>(characters_.size()); }

    // Up to `maximum` characters from `offset`; none when nothing is left or allowed.
    std::optional<AgentNoteTextChunk> chunk(std::int64_t offset, std::int64_t maximum) const {
        if (maximum <= 0 || offset >= length()) {
            return std::nullopt;
        }
        const std::int64_t count = std::min(length() - offset, maximum);
        const auto first = characters_[static_cast<std::size_t>(offset)];
        const auto last = characters_[static_cast<std::size_t>(offset + count - 1)];
        const auto begin = static_cast<std::size_t>(first.data() - text_.data());
        const auto end = static_cast<std::size_t>(last.data() + last.size() - text_.data());
        return AgentNoteTextChunk{.text = std::string(text_.substr(begin, end - begin)),
                                  .startCharacter = offset,
                                  .endCharacter = offset + count,
                                  .totalCharacters = length()};
    }

private:
    std::string_view text_;
    std::vector<std::string_view> characters_;
};

struct Offsets {
    std::int64_t notes = 0;
    std::int64_t transcript = 0;
    std::int64_t summary = 0;
};

Offsets cursorOffsets(const std::optional<std::string>& cursor, const std::string& noteID,
                      const std::string& revision) {
    if (!cursor) {
        return {};
    }
    const auto decoded = AgentNoteCursorCodec::decode<AgentNoteReadCursor>(*cursor);
    if (decoded.version != AgentNoteReadCursor::currentVersion || decoded.noteID != noteID ||
        decoded.notesOffset < 0 || decoded.transcriptOffset < 0 ||
        (decoded.summaryOffset && *decoded.summaryOffset < 0)) {
        throw AgentNoteStoreError::invalidCursor();
    }
    if (decoded.revision != revision) {
        throw AgentNoteStoreError::staleCursor();
    }
    return {decoded.notesOffset, decoded.transcriptOffset, decoded.summaryOffset.value_or(0)};
}

} // namespace

AgentNoteReadPage ReadOnlyNoteStore::read(const AgentNoteReadRequest& request) {
    checkCancellation();
    if (request.maximumCharacters < 1 || request.maximumCharacters > maximumReadCharacters) {
        throw AgentNoteStoreError::invalidRequest("max_characters must be between 1 and 50000.");
    }
    const std::string noteID = request.id.rawValue.description();
    const ReadOnlySQLiteValues idValue = {ReadOnlySQLiteValue::text(noteID)};
    const auto payloads =
        database_->query("SELECT id, kind, title, user_notes, transcript, created_at, updated_at,\n"
                         "       audio_url IS NOT NULL, payload\n"
                         "FROM notes WHERE id = ? LIMIT 1",
                         idValue, [](const ReadOnlySQLiteRow& row) -> std::optional<std::string> {
                             const auto payload = row.text(8);
                             return payload ? std::optional<std::string>(*payload) : std::nullopt;
                         });
    if (payloads.empty()) {
        throw AgentNoteStoreError::noteNotFound();
    }
    if (!payloads.front()) {
        throw AgentNoteStoreError::databaseUnavailable();
    }
    const NoteDocument stored = noteFiles_.read(*payloads.front());
    auto live = liveNotes(request.id);
    const std::vector<AgentNoteMoment> moments = AgentNoteMoment::moments(stored);
    const NoteDocument& effective = live.empty() ? stored : live.front();

    std::optional<double> duration;
    if (stored.meetingCaptureID) {
        const auto durations = database_->query(
            "SELECT ended_at - started_at FROM meeting_captures WHERE id = ? LIMIT 1",
            {ReadOnlySQLiteValue::text(stored.meetingCaptureID->rawValue.description())},
            [](const ReadOnlySQLiteRow& row) { return row.real(0); });
        if (!durations.empty()) {
            duration = durations.front();
        }
    }
    const NoteMarkdown markdown(effective, duration, noteFiles_.timeZone());
    const std::string userNotes = markdown.notes();
    const std::string& transcript = effective.transcript;
    const std::optional<NoteSummary>& summary = stored.summary;
    const Date updatedAt = effective.updatedAt;
    const std::string revision = AgentNoteRevision::revision(noteID, updatedAt, stored.title,
                                                             userNotes, transcript, summary);

    const Offsets offsets = cursorOffsets(request.cursor, noteID, revision);
    const CharacterText notesText(userNotes);
    const CharacterText transcriptText(transcript);
    const CharacterText summaryText(summary ? std::string_view(summary->markdown)
                                            : std::string_view());
    if (offsets.notes > notesText.length() || offsets.transcript > transcriptText.length() ||
        offsets.summary > summaryText.length()) {
        throw AgentNoteStoreError::invalidCursor();
    }

    std::int64_t budget = request.maximumCharacters;
    auto take = [&budget](const CharacterText& text, std::int64_t offset) {
        auto chunk = text.chunk(offset, budget);
        if (chunk) {
            budget -= chunk->endCharacter - chunk->startCharacter;
        }
        return chunk;
    };
    auto notesChunk = take(notesText, offsets.notes);
    auto transcriptChunk = take(transcriptText, offsets.transcript);
    auto summaryChunk = take(summaryText, offsets.summary);
    auto endOf = [](const std::optional<AgentNoteTextChunk>& chunk, std::int64_t offset) {
        return chunk ? chunk->endCharacter : offset;
    };
    const std::int64_t notesEnd = endOf(notesChunk, offsets.notes);
    const std::int64_t transcriptEnd = endOf(transcriptChunk, offsets.transcript);
    const std::int64_t summaryEnd = endOf(summaryChunk, offsets.summary);

    AgentNoteReadPage page;
    if (notesEnd < notesText.length() || transcriptEnd < transcriptText.length() ||
        summaryEnd < summaryText.length()) {
        page.nextCursor = AgentNoteCursorCodec::encode(AgentNoteReadCursor{
            .noteID = noteID,
            .revision = revision,
            .notesOffset = notesEnd,
            .transcriptOffset = transcriptEnd,
            .summaryOffset =
                summaryText.length() == 0 ? std::nullopt : std::optional<std::int64_t>(summaryEnd),
        });
    }
    page.id = request.id;
    page.kind = stored.kind;
    page.title = std::string(text::graphemePrefix(stored.title, maximumTitleCharacters));
    page.createdAt = stored.createdAt;
    page.updatedAt = updatedAt;
    page.hasAudio = stored.audioFileURL.has_value();
    page.revision = revision;
    page.userNotes = std::move(notesChunk);
    page.transcript = std::move(transcriptChunk);
    page.returnedCharacters = request.maximumCharacters - budget;
    if (!request.cursor) {
        page.header = markdown.frontMatter();
    }
    if (summary && summaryChunk) {
        page.summary = AgentNoteSummaryChunk{.chunk = std::move(*summaryChunk),
                                             .writtenBy = summary->writtenBy,
                                             .writtenAt = summary->writtenAt};
    }
    page.summaryRevision = AgentNoteRevision::summaryRevision(summary);
    page.noteMoments = moments;
    return page;
}

} // namespace vell::storage
