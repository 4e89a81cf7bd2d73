#include "VellCore/Notes/NoteKind.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <utility>

namespace vell {
namespace {

constexpr std::pair<NoteKind, std::string_view> noteKindNames[] = {
    {NoteKind::voiceNote, "voiceNote"},
    {NoteKind::meeting, "meeting"},
};

} // namespace

std::string_view rawValue(NoteKind kind) {
    for (const auto& [candidate, name] : noteKindNames) {
        if (candidate == kind) {
            return name;
        }
    }
    return {};
}

template <> std::optional<NoteKind> fromRawValue<NoteKind>(std::string_view text) {
    for (const auto& [kind, name] : noteKindNames) {
        if (name == text) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view displayName(NoteKind) {
    return "Note";
}

void encode(JSONEncoder& encoder, NoteKind kind) {
    encoder.rawValue(kind, noteKindNames);
}

void decode(const JSONDecoder& decoder, NoteKind& kind) {
    decoder.rawValue(kind, noteKindNames);
}

} // namespace vell
