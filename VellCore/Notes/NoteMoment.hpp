#pragma once

// When a line of a note's typed notes was written during its recording. The notes editor records
// moments while a note records; the note keeps them, and because the notes can be edited
// afterwards, stored paragraph numbers go stale and are re-anchored (`resolve`) whenever they
// are shown or handed on. Pure values and functions: callable from any thread.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

struct NoteMoment {
    // Zero-based index of the paragraph (the text between two newline characters).
    std::int64_t paragraph = 0;
    // Position in the note's recording, in seconds from its start.
    double seconds = 0;
    // The paragraph's text when the moment was recorded.
    std::string text;

    // How far before a moment playback starts, in seconds.
    static constexpr double playbackLeadIn = 3;

    // Where playback starts for a moment at `seconds`: `playbackLeadIn` earlier, never before 0;
    // 0 for a position that is not finite.
    static double playbackStart(double seconds);
    // The text shown for a moment on `line`: a leading time label set between two tabs
    // ("\t12:34\t", at most 7 characters between the tabs) is dropped, then white space and
    // line breaks are trimmed from both ends.
    static std::string displayText(std::string_view line);
    // Whether a moment on `line` would show anything.
    static bool isWritten(std::string_view line);
    // Re-anchors stored moments to the lines of the current `notes`: a moment keeps its line when
    // that line still holds its text, else moves to the nearest free line that does (the lower
    // line on a tie); moments whose text is gone, whose line shows nothing, or whose seconds
    // are negative or not finite are dropped. Each line carries at most one moment (the earlier
    // stored one wins). The result is ordered by paragraph.
    static std::vector<NoteMoment> resolve(const std::vector<NoteMoment>& stored,
                                           std::string_view notes);

    // All three fields; the text by canonical equivalence; seconds by value (NaN equals nothing).
    friend bool operator==(const NoteMoment& a, const NoteMoment& b);
};

// {"paragraph": integer, "seconds": number, "text": string}; all three required.
void encode(JSONEncoder& encoder, const NoteMoment& moment);
void decode(const JSONDecoder& decoder, NoteMoment& moment);

} // namespace vell

template <> struct std::hash<vell::NoteMoment> {
    std::size_t operator()(const vell::NoteMoment& moment) const noexcept;
};
