#include "VellStorage/tests/Notes/NoteStoreFixture.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <unordered_set>

namespace vell::storage {
namespace {

using namespace testing;

// Listing order and lookups by id are shared with the in-memory store (StoreBehaviourTests).
class MeetingStoreTest : public NoteStoreTest {};

TEST_F(MeetingStoreTest, ACaptureRowIndexesItsPayload) {
    struct Case {
        const char* name;
        MeetingCaptureArtifact capture;
        std::string systemColumn;
        std::string microphoneColumn; // "NULL" for a NULL column
    };
    const Case cases[] = {
        {"both tracks", makeCapture(1, Date(700000000), "/rec/a b.m4a", "/rec/mic.m4a"),
         "file:///rec/a%20b.m4a", "file:///rec/mic.m4a"},
        {"no system audio", makeCapture(2, Date(700000000), std::nullopt, "/rec/mic.m4a"), "",
         "file:///rec/mic.m4a"},
        {"no microphone", makeCapture(3, Date(700000000), "/rec/sys.m4a", std::nullopt),
         "file:///rec/sys.m4a", "NULL"},
    };
    for (const Case& c : cases) {
        wait(store->append(c.capture));
        const SQLiteValues id{idText(c.capture.id)};
        EXPECT_EQ(texts("SELECT system_audio_url || '|' || IFNULL(microphone_audio_url, 'NULL') || "
                        "'|' || session_id FROM meeting_captures WHERE id = ?",
                        id),
                  std::vector<std::string>{c.systemColumn + "|" + c.microphoneColumn + "|" +
                                           c.capture.sessionID.rawValue.description()})
            << c.name;
        EXPECT_EQ(scalar("SELECT CAST(ended_at - started_at AS INTEGER) FROM meeting_captures "
                         "WHERE id = ?",
                         id),
                  600)
            << c.name;
        EXPECT_EQ(wait(store->captures(std::unordered_set<ArtifactID>{c.capture.id})),
                  std::vector<MeetingCaptureArtifact>{c.capture})
            << c.name;
    }

    // Appending the same id again keeps one row holding the second version.
    MeetingCaptureArtifact changed = cases[0].capture;
    changed.endedAt = changed.endedAt + 60;
    wait(store->append(changed));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM meeting_captures WHERE id = ?", {idText(changed.id)}),
              1);
    EXPECT_EQ(wait(store->captures(std::unordered_set<ArtifactID>{changed.id})),
              std::vector<MeetingCaptureArtifact>{changed});
}

TEST_F(MeetingStoreTest, AnalysesKeepOnlyTheNewestUpToTheLimit) {
    store = open(std::nullopt, 3);
    const ArtifactID capture = noteID(501);
    for (int i = 1; i <= 3; ++i) {
        wait(store->append(makeAnalysis(i, capture, Date(700000000 + 100 * i))));
    }
    auto createdTimes = [&] {
        std::vector<double> times;
        for (const auto& record : wait(store->analysisRecords())) {
            times.push_back(record.createdAt.timeIntervalSinceReferenceDate());
        }
        return times;
    };
    EXPECT_EQ(createdTimes(), (std::vector<double>{700000300, 700000200, 700000100}));

    struct Case {
        const char* name;
        MeetingAnalysisRecord appended;
        std::vector<double> kept;
    };
    const Case cases[] = {
        {"a newer one pushes out the oldest",
         makeAnalysis(4, capture, Date(700000400)),
         {700000400, 700000300, 700000200}},
        {"one older than all is dropped at once",
         makeAnalysis(5, capture, Date(700000001)),
         {700000400, 700000300, 700000200}},
        {"the same id replaces its row",
         makeAnalysis(4, capture, Date(700000500)),
         {700000500, 700000300, 700000200}},
    };
    for (const Case& c : cases) {
        wait(store->append(c.appended));
        EXPECT_EQ(createdTimes(), c.kept) << c.name;
    }
    EXPECT_EQ(wait(store->analysisRecords())[0], makeAnalysis(4, capture, Date(700000500)));
}

TEST_F(MeetingStoreTest, OneUndecodablePayloadFailsTheWholeList) {
    wait(store->append(makeAnalysis(1, noteID(501), Date(700000100))));
    wait(store->append(makeCapture(1, Date(700000000), "/r/1.m4a", std::nullopt)));
    wait(store->perform([](SQLiteDatabase& db) {
        db.execute("INSERT INTO meeting_analyses (id, meeting_capture_id, created_at, payload) "
                   "VALUES ('x', 'y', 0, x'7b7d')");
        db.execute("INSERT INTO meeting_captures (id, session_id, started_at, ended_at, "
                   "system_audio_url, payload) VALUES ('x', 'y', 0, 0, '', x'5b5d')");
    }));
    EXPECT_THROW(wait(store->analysisRecords()), DecodingError);
    EXPECT_THROW(wait(store->captures()), DecodingError);
}

} // namespace
} // namespace vell::storage
