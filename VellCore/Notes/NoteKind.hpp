#pragma once

#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace vell {

// Which of the two kinds of note a note is. Both kinds show the same display name.
enum class NoteKind {
    voiceNote,
    meeting,
};

template <> struct RawValues<NoteKind> {
    static constexpr std::pair<NoteKind, std::string_view> table[] = {
        {NoteKind::voiceNote, "voiceNote"},
        {NoteKind::meeting, "meeting"},
    };
};

inline constexpr std::array<NoteKind, 2> allNoteKinds{NoteKind::voiceNote, NoteKind::meeting};

// "Note" for both kinds: the screens never tell the kinds apart by name.
std::string_view displayName(NoteKind kind);

} // namespace vell
