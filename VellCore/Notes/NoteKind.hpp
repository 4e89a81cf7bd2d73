#pragma once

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

inline constexpr std::array<NoteKind, 2> allNoteKinds{NoteKind::voiceNote, NoteKind::meeting};

// "voiceNote" or "meeting".
std::string_view rawValue(NoteKind kind);
// Text-valued enumerations are read back with `fromRawValue<Enum>(text)`.
template <class E> std::optional<E> fromRawValue(std::string_view text);
// Exactly the two raw values (case-sensitive, untrimmed); any other text gives nullopt.
template <> std::optional<NoteKind> fromRawValue<NoteKind>(std::string_view text);
// "Note" for both kinds: the screens never tell the kinds apart by name.
std::string_view displayName(NoteKind kind);

// The raw value as a JSON string; any other string is dataCorrupted.
void encode(JSONEncoder& encoder, NoteKind kind);
void decode(const JSONDecoder& decoder, NoteKind& kind);

} // namespace vell

// The hash of the raw value text, as stored identities of a kind are compared by that text.
template <> struct std::hash<vell::NoteKind> {
    std::size_t operator()(vell::NoteKind kind) const noexcept {
        return std::hash<std::string_view>{}(vell::rawValue(kind));
    }
};
