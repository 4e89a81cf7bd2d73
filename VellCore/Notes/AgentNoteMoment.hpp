#pragma once

// A note moment as agent applications see it: its position, that position as clock time, and
// the line's display text cut to 300 characters. No JSON form of its own: the helper program
// maps it to its tool output. A value; callable from any thread.

#include <cstddef>
#include <string>
#include <vector>

namespace vell {

class NoteDocument;

struct AgentNoteMoment {
    // The moment's position in the recording, in seconds.
    double seconds = 0;
    // `seconds` as clock time ("05:07", "1:02:03").
    std::string time;
    // The moment's display text, at most 300 characters.
    std::string text;

    // The most characters of display text handed on.
    static constexpr std::size_t maximumTextCharacters = 300;

    // The note's moments re-anchored in its current notes text, each with its clock time and
    // its line's display text cut to `maximumTextCharacters`.
    static std::vector<AgentNoteMoment> moments(const NoteDocument& note);

    // All fields in order; texts by canonical equivalence.
    friend bool operator==(const AgentNoteMoment& a, const AgentNoteMoment& b);
};

} // namespace vell
