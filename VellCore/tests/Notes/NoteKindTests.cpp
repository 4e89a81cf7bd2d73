#include "VellCore/Notes/NoteKind.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(NoteKind, RawValuesAndDisplayName) {
    ASSERT_EQ(allNoteKinds.size(), 2u);
    EXPECT_EQ(allNoteKinds[0], NoteKind::voiceNote);
    EXPECT_EQ(allNoteKinds[1], NoteKind::meeting);
    for (NoteKind kind : allNoteKinds) {
        EXPECT_EQ(displayName(kind), "Note");
        EXPECT_EQ(fromRawValue<NoteKind>(rawValue(kind)), kind);
        EXPECT_EQ(decodeJSON<NoteKind>(encodeJSON(kind)), kind);
    }
    EXPECT_EQ(encodeJSON(NoteKind::voiceNote), R"("voiceNote")");
    for (const char* text : {"Meeting", "meeting ", "voice_note", ""}) {
        EXPECT_EQ(fromRawValue<NoteKind>(text), std::nullopt) << text;
    }
    EXPECT_NE(std::hash<NoteKind>{}(NoteKind::voiceNote), std::hash<NoteKind>{}(NoteKind::meeting));
}

} // namespace
} // namespace vell
