#pragma once

// A text expansion: a short spoken phrase (the trigger) that stands for a longer text. A plain
// value; copy it to and read it from any thread. Identified by `id`.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vell {

struct Snippet {
    // Identity, kept over edits.
    UUID id;
    // The phrase to say, as the user typed it.
    std::string trigger;
    // The text that replaces the phrase, exactly as written, line breaks included.
    std::string expansion;
    // When the snippet was created.
    Date createdAt;
    // When it was last changed.
    Date updatedAt;

    // Trigger and expansion are stored as given; an absent `updatedAt` is `createdAt`.
    static Snippet make(UUID id, std::string trigger, std::string expansion, Date createdAt,
                        std::optional<Date> updatedAt = std::nullopt);

    // All five fields; texts by canonical equivalence, dates exactly.
    friend bool operator==(const Snippet& a, const Snippet& b);
};

// {"id": "UPPER-CASE-UUID", "trigger", "expansion", "createdAt", "updatedAt"}: all five
// required, no defaults.
void encode(JSONEncoder& encoder, const Snippet& snippet);
void decode(const JSONDecoder& decoder, Snippet& snippet);

} // namespace vell

template <> struct std::hash<vell::Snippet> {
    std::size_t operator()(const vell::Snippet& snippet) const noexcept;
};
