#pragma once

// The note folders under "Notetaker": every note keeps its whole document ("document.json")
// and the renderings other applications open ("notes.md", "transcript.md", "summary.md",
// "notes.rtf") in a folder of its own, named after its title and id:
//
//     Q3 planning budget hiring - 6f1c…/
//         .revisions/<UUID>/document.json, notes.md, transcript.md[, summary.md][, notes.rtf]
//         .revisions/<UUID>/.superseded      once another revision became current
//         .current -> .revisions/<UUID>
//         notes.md -> .current/notes.md      (and the other top-level names)
//
// A revision is never changed once written. A write stages a complete new revision inside the
// database transaction (`prepare`); after COMMIT the transaction makes it current (`publish`)
// by renaming one symbolic link, so an application opening "notes.md" sees one whole revision.
// Readers follow the row's reference to the revision itself, never ".current", so they always
// read what the committed row names, even while another store instance or the helper program
// is between commit and publish. Superseded revisions are pruned a day later.
//
// Errors: `VellError::storageFailure` with cause storagePathRejected for an invalid reference
// ("Invalid note file reference") and for a path that leaves "Notetaker" through a symbolic
// link ("Note file is outside Notetaker"); file-system failures as
// `std::filesystem::filesystem_error`; documents that do not decode as `DecodingError`.
//
// Threading: no state of its own; every operation runs synchronously on the caller's thread
// (always one store actor). Several store instances and the helper program use the same folders
// without a lock: see the comments on `publish` and `read`.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Records/Identifiers.hpp"
#include "VellStorage/NoteFiles/FileOperations.hpp"
#include "VellStorage/NoteFiles/NoteFileReference.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vell::storage {

class NoteFiles {
public:
    struct Options {
        // The time zone the Markdown files are written in; empty: the system's current zone.
        std::string timeZone;
    };

    // The folder and the document file a reference leads to.
    struct Location {
        std::filesystem::path folder;
        std::filesystem::path document;
    };

    // The pieces of a valid reference.
    struct ReferenceParts {
        std::string folderName;
        std::string revision;
    };

    // Where a write goes: the folder name its reference carries and the note's folder on disk,
    // when it has one.
    struct WriteFolder {
        std::string name;
        std::optional<std::filesystem::path> existing;
    };

    // `root` is the "Notetaker" folder of the data folder; it is created by the first write.
    explicit NoteFiles(std::filesystem::path root, Options options = {});

    const std::filesystem::path& root() const { return root_; }
    // The time zone identifier the Markdown renderings are written in.
    const std::string& timeZone() const { return timeZone_; }

    // "<cleaned title> - <lower-case id>": letters, numbers and - ' ’ & , ( ) . + kept, every
    // other character a space, runs of spaces collapsed, no leading "." or "-", at most 70
    // characters and 160 bytes of title; "Untitled note" for an empty or default title.
    static std::string folderName(std::string_view title, const ArtifactID& id);

    // The note folder of a row payload (whether or not it exists); nullopt for a payload that is
    // not a reference.
    std::optional<std::filesystem::path> directory(PayloadView payload) const;

    // The note a row payload names: the referenced revision's document, or the payload itself
    // when it holds a whole document. A read that loses a race with a folder rename retries once.
    NoteDocument read(PayloadView payload) const;

    // The folder and document of a reference; a folder renamed since the reference was written
    // is found by the note id at the end of its name. The result need not exist.
    Location resolve(const NoteFileReference& reference) const;

    // The folder name a settled write of `note` would move its folder to, or nullopt when the
    // folder keeps its name (or `previous` is not a reference).
    std::optional<std::string> pendingRename(const NoteDocument& note, PayloadView previous) const;

    // Stages a complete new revision of `note` and returns its reference once its files are on
    // the disk; touches neither ".current" nor the top-level links. "document.json" holds `note`;
    // the renderings are made from `projection` when given. An unsettled write keeps the
    // folder's name; a settled one names the reference after the current title when that name
    // is free (its `publish` then renames the folder). On failure the new revision folder is
    // removed and nothing else changed.
    NoteFileReference prepare(const NoteDocument& note, std::optional<PayloadView> previous,
                              const std::optional<NoteDocument>& projection, bool settled,
                              std::optional<double> duration) const;

    // A revision whose files are written but perhaps not yet on the disk.
    struct StagedRevision {
        NoteFileReference reference;
        std::filesystem::path folder; // the revision folder
        // Nothing may reference the revision before `writes.sync()` returned; when that fails,
        // or the revision is given up, the caller removes `folder`.
        files::StagedFileWrites writes;
    };

    // `prepare` without the wait: returns as soon as the files are written, so the caller can
    // do other work before it syncs them. On a failure here the revision folder is removed.
    StagedRevision stage(const NoteDocument& note, std::optional<PayloadView> previous,
                         const std::optional<NoteDocument>& projection, bool settled,
                         std::optional<double> duration) const;

    // Makes a staged revision current: renames the folder to the reference's name when it can
    // (never over another entry), sets the top-level links, marks the revision it replaces as
    // superseded, and switches ".current" by one atomic rename. Repeating it changes nothing. A
    // "summary.md" another application wrote less than 10 seconds ago and whose summary the
    // revision does not carry is left in place for the summary watcher to import. `now` is the
    // wall-clock time.
    void publish(const NoteFileReference& reference, Date now = Date::now()) const;

    // Removes the note's revisions superseded more than a day before `now`; marks unmarked ones
    // (other than the current one) with `now`. Does nothing for a payload that is not a
    // reference, nor when the revision the payload names is missing.
    void pruneRevisions(PayloadView payload, Date now) const;

    // Removes the note's folder with everything in it. Does nothing for a payload that is not a
    // reference.
    void remove(PayloadView payload) const;

    // Gives up a staged revision: removes its folder, then the ".revisions" folder and the note
    // folder above it when that left them empty (a new note's first save). Never throws.
    void abandon(const std::filesystem::path& revisionFolder) const noexcept;

    // Clears what interrupted saves left in the note folders that no row references (a kill
    // between staging a new note and its commit, a failed first save): in each folder of
    // `root` named like a note folder that holds none of the `owned` revisions (those the rows
    // and the pending removals reference, wherever their folders are now), every revision other
    // than the one ".current" points at whose folder was last changed more than
    // `supersededRetention` before `now`, and then the folder itself when it holds no current
    // revision and nothing else in it changed within that time either. A folder whose note
    // was published once keeps its current revision: without its row it may be the only copy.
    // Left-over ".current" links are removed as `removeAbandonedLinks` does. One folder's
    // failure leaves the others to be cleared; never throws.
    void removeAbandonedFolders(const std::vector<NoteFileReference>& owned,
                                Date now) const noexcept;

    // Removes the temporary links a switch of ".current" left in `noteFolder` (".current-"
    // and a UUID) once they are older than `abandonedLinkRetention`. Never throws.
    void removeAbandonedLinks(const std::filesystem::path& noteFolder, Date now) const noexcept;

    // ---- Steps, public for the store's clean-up and for tests ----

    // The pieces of a valid reference; throws "Invalid note file reference".
    static ReferenceParts parts(const NoteFileReference& reference);

    // `url` itself when, with symbolic links resolved, it lies inside `root`; throws "Note file
    // is outside Notetaker" otherwise (`root` itself is not inside).
    std::filesystem::path inside(const std::filesystem::path& url) const;

    // The folder named `folderName`'s note id that holds `revision`, found among `root`'s
    // entries; nullopt when none does. Never throws.
    std::optional<std::filesystem::path> locate(std::string_view folderName,
                                                std::string_view revision) const;

    // Whether `name` is free in `root` for the folder `existing`: nothing carries it, or it is
    // `existing` itself (same device and inode).
    bool available(std::string_view name,
                   const std::optional<std::filesystem::path>& existing) const;

    // The folder a write goes to (see `prepare`).
    WriteFolder folder(const NoteDocument& note, const std::optional<NoteFileReference>& previous,
                       bool settled) const;

    // The item's name as stored on disk.
    static std::string storedName(const std::filesystem::path& url);

    // Whether the top-level "summary.md" at `link` is a file another application wrote less
    // than 10 seconds before `now` whose summary differs from the revision's file.
    static bool holdsUnreadSummary(const std::filesystem::path& link,
                                   const std::filesystem::path& revisionFile, Date now);

    // How long a superseded revision is kept, in seconds.
    static constexpr double supersededRetention = 86400;
    // How long a temporary ".current" link is left in place, in seconds. A switch of
    // ".current" lasts a few system calls and every one runs inside a write transaction, so
    // any older link was left by a process that died; shorter than `supersededRetention`, so
    // that the pass that prunes the revision the switch replaced also finds the link stale.
    static constexpr double abandonedLinkRetention = 3600;
    // How long a fresh summary file from another application is left in place, in seconds.
    static constexpr double unreadSummaryWindow = 10;

private:
    NoteDocument readDocument(const NoteFileReference& reference) const;
    files::StagedFileWrites writeRevisionFiles(const std::filesystem::path& revisionFolder,
                                               const NoteDocument& note, const NoteDocument& source,
                                               std::optional<double> duration) const;
    void linkTopLevelEntries(const std::filesystem::path& noteFolder,
                             const std::filesystem::path& revisionFolder, Date now) const;
    // `removeAbandonedFolders` for one folder no row owns; `cutoff` in seconds since 1970.
    void clearAbandonedFolder(const std::filesystem::path& folder, double cutoff, Date now) const;
    void markSuperseded(const std::filesystem::path& noteFolder,
                        const std::filesystem::path& revisionFolder, Date now) const;

    std::filesystem::path root_;
    std::string timeZone_;
};

} // namespace vell::storage
