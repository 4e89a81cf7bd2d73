#pragma once

// Which "summary.md" texts this process wrote itself. A note folder's summary file is written
// from two sides: the application with every revision of a note that has a summary, and an
// agent application handing a summary back. The summary file watcher must not import the
// application's own writes, and publishing a revision must not replace a summary an agent has
// just written; both ask here.
//
// One process-wide list of the SHA-256 digests of the most recently recorded distinct texts
// (oldest first, at most `capacity`, no digest twice); not persisted. The comparison is on the
// exact bytes: a text that differs in a line ending or a byte-order mark is another text.
//
// Threading: every operation may be called from any thread; the list is guarded by a mutex
// held only to read or change it (digests are computed outside it).

#include <cstddef>
#include <string>
#include <string_view>

namespace vell::storage {

struct SummaryFileWrites {
    SummaryFileWrites() = delete;

    static constexpr std::size_t capacity = 256;

    // Remembers `text` as written by this process, just before it is written. Recording a text
    // already known moves it to the newest end.
    static void record(std::string_view text);
    // True when `text` is among the `capacity` most recently recorded distinct texts.
    static bool wasWritten(std::string_view text);
    // SHA-256 of the UTF-8 bytes of `text` as 64 lower-case hexadecimal digits.
    static std::string digest(std::string_view text);
};

} // namespace vell::storage
