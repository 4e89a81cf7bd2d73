#include "VellStorage/NoteFiles/NoteFiles.hpp"

#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Notes/NoteMarkdown.hpp"
#include "VellCore/Notes/NoteSummaryInput.hpp"
#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellStorage/NoteFiles/FileOperations.hpp"
#include "VellStorage/Payload/PayloadCoding.hpp"
#include "VellStorage/SummaryWrites/SummaryFileWrites.hpp"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vell::storage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view revisionsName = ".revisions";
constexpr std::string_view documentName = "document.json";
constexpr std::string_view currentName = ".current";
constexpr std::string_view supersededName = ".superseded";
constexpr std::string_view untitledName = "Untitled note";
constexpr std::size_t maximumTitleCharacters = 70;
constexpr std::size_t maximumTitleBytes = 160;

VellError pathRejected(std::string message) {
    return VellError::storageFailure(std::move(message),
                                     DiagnosticCause(DiagnosticCause::Reason::storagePathRejected,
                                                     DiagnosticCause::Domain::none, std::nullopt));
}

VellError invalidReference() {
    return pathRejected("Invalid note file reference");
}

std::string systemTimeZone() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    if (zone)
        zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    return text.empty() ? std::string("UTC") : text;
}

std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool keptInFolderName(std::string_view character) {
    static constexpr std::string_view kept[] = {"-", "'", "\u2019", "&", ",", "(", ")", ".", "+"};
    for (auto k : kept) {
        if (character == k)
            return true;
    }
    // A character is a letter or a number by its first scalar.
    const char32_t first = text::decodeScalar(character, 0).scalar;
    return text::isAlphabetic(first) || text::isNumeric(first);
}

// Spaces collapsed and the title's other characters cleaned (steps 3 to 5 of the name).
std::string cleanedTitle(std::string_view title) {
    std::string spaced;
    text::forEachGrapheme(title, [&](std::string_view character) {
        if (keptInFolderName(character)) {
            spaced.append(character);
        } else {
            spaced.push_back(' ');
        }
        return true;
    });
    std::string joined;
    for (auto piece : splitKeepingEmpty(spaced, ' ')) {
        if (piece.empty())
            continue;
        if (!joined.empty())
            joined.push_back(' ');
        joined.append(piece);
    }
    std::size_t start = 0;
    while (start < joined.size() &&
           (joined[start] == '.' || joined[start] == '-' || joined[start] == ' ')) {
        ++start;
    }
    return joined.substr(start);
}

std::string limitedTitle(std::string_view title) {
    std::string out;
    std::size_t characters = 0;
    text::forEachGrapheme(title, [&](std::string_view character) {
        if (characters == maximumTitleCharacters ||
            out.size() + character.size() > maximumTitleBytes) {
            return false;
        }
        out.append(character);
        ++characters;
        return true;
    });
    const auto first = out.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = out.find_last_not_of(" \t");
    return out.substr(first, last - first + 1);
}

struct EntryStatus {
    dev_t device = 0;
    ino_t inode = 0;
};

std::optional<EntryStatus> linkStatus(const fs::path& path, int* error = nullptr) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    return EntryStatus{status.st_dev, status.st_ino};
}

// Whether `url` is `root` followed by at least one plain name (none empty, "." or ".."), none
// of them a symbolic link. Such a path cannot leave the root, so it needs only a look at each
// added name, where resolving every link of both paths takes two calls per name of the whole
// path. False sends the caller to the full resolution.
bool plainlyBelow(const fs::path& root, const fs::path& url) {
    auto at = url.begin();
    for (const fs::path& name : root) {
        if (at == url.end() || *at != name)
            return false;
        ++at;
    }
    if (at == url.end())
        return false;
    fs::path walked = root;
    bool present = true; // nothing is present below a missing name
    for (; at != url.end(); ++at) {
        const std::string& name = at->native();
        if (name.empty() || name == "." || name == "..")
            return false;
        if (!present)
            continue;
        walked /= *at;
        struct stat status {};
        if (::lstat(walked.c_str(), &status) == 0) {
            if (S_ISLNK(status.st_mode))
                return false;
        } else if (errno == ENOENT) {
            present = false;
        } else {
            return false;
        }
    }
    return true;
}

bool isMissing(const fs::filesystem_error& error) {
    return error.code() == std::errc::no_such_file_or_directory;
}

// Seconds since 1970 in a ".superseded" marker; nullopt unless it is one finite number.
std::optional<double> markerTime(const fs::path& marker) {
    std::string text;
    try {
        text = vell::files::readWholeFile(marker);
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
    double value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void writeMarker(const fs::path& revisionFolder, Date now) {
    files::writeAtomically(revisionFolder / supersededName,
                           files::shortestDecimal(now.timeIntervalSince1970()));
}

// Creates `folder` after its missing parents, with one call when only `folder` is missing (a
// new revision of an existing note) rather than a look at every parent first. An existing
// parent is kept as it is; an existing `folder` only when `mayExist`.
void createFolder(const fs::path& folder, bool mayExist) {
    if (::mkdir(folder.c_str(), 0777) == 0)
        return;
    int error = errno;
    const fs::path parent = folder.parent_path();
    if (error == ENOENT && !parent.empty() && parent != folder) {
        createFolder(parent, true);
        if (::mkdir(folder.c_str(), 0777) == 0)
            return;
        error = errno;
    }
    if (error == EEXIST && mayExist)
        return; // a file there fails the child's creation instead
    throw fs::filesystem_error("cannot create folder", folder,
                               std::error_code(error, std::generic_category()));
}

void removeEverything(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        throw fs::filesystem_error("cannot remove", path, error);
}

// The note id a note folder's name ends with (" - " and a UUID); nullopt for other names.
std::optional<std::string> noteIDOfFolder(std::string_view name) {
    const auto separator = name.rfind(" - ");
    if (separator == std::string_view::npos)
        return std::nullopt;
    const auto id = UUID::parse(name.substr(separator + 3));
    if (!id)
        return std::nullopt;
    return id->uuidString();
}

// When the entry itself (a link not followed) was last changed, in seconds since 1970.
std::optional<double> modifiedAt(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return static_cast<double>(status.st_mtim.tv_sec) +
           static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
}

bool isFolder(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isLink(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Every entry name of `folder`; none when it cannot be read.
std::vector<std::string> entryNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (fs::directory_iterator end; !error && entries != end; entries.increment(error)) {
        names.push_back(entries->path().filename().string());
    }
    return names;
}

constexpr std::string_view topLevelNames[] = {"notes.md", "transcript.md", "summary.md",
                                              "document.json", "notes.rtf"};

} // namespace

NoteFiles::NoteFiles(fs::path root, Options options)
    : root_(std::move(root)),
      timeZone_(options.timeZone.empty() ? systemTimeZone() : std::move(options.timeZone)) {}

// ---- Names and references ------------------------------------------------------------------

std::string NoteFiles::folderName(std::string_view title, const ArtifactID& id) {
    const std::string trimmed = NoteMarkdown::title(title).value_or(std::string());
    std::string name = limitedTitle(cleanedTitle(text::toNFC(trimmed)));
    if (name.empty())
        name = untitledName;
    return name + " - " + id.description();
}

NoteFiles::ReferenceParts NoteFiles::parts(const NoteFileReference& reference) {
    const auto pieces = splitKeepingEmpty(reference.noteFile, '/');
    if (pieces.size() != 4)
        throw invalidReference();
    for (auto piece : pieces) {
        if (piece.empty() || piece == "." || piece == "..")
            throw invalidReference();
    }
    if (pieces[1] != revisionsName || pieces[3] != documentName || !UUID::parse(pieces[2])) {
        throw invalidReference();
    }
    return ReferenceParts{std::string(pieces[0]), std::string(pieces[2])};
}

fs::path NoteFiles::inside(const fs::path& url) const {
    if (plainlyBelow(root_, url))
        return url;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(url, error);
    std::error_code rootError;
    const fs::path resolvedRoot = fs::weakly_canonical(root_, rootError);
    if (error || rootError)
        throw pathRejected("Note file is outside Notetaker");
    std::string prefix = resolvedRoot.string();
    if (prefix.empty() || prefix.back() != '/')
        prefix.push_back('/');
    const std::string path = resolved.string();
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) {
        throw pathRejected("Note file is outside Notetaker");
    }
    return url;
}

std::optional<fs::path> NoteFiles::locate(std::string_view folderName,
                                          std::string_view revision) const {
    const auto separator = folderName.rfind(" - ");
    if (separator == std::string_view::npos)
        return std::nullopt;
    if (!UUID::parse(folderName.substr(separator + 3)))
        return std::nullopt;
    const std::string_view suffix = folderName.substr(separator);

    std::error_code error;
    fs::directory_iterator entries(root_, error);
    if (error)
        return std::nullopt;
    for (fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error)
            return std::nullopt;
        const std::string name = entries->path().filename().string();
        if (name.size() < suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const fs::path candidate = root_ / name;
        const fs::path revisionFolder = candidate / revisionsName / std::string(revision);
        std::error_code existsError;
        if (!fs::exists(revisionFolder, existsError))
            continue;
        try {
            inside(revisionFolder);
            return candidate;
        } catch (const VellError&) {
            continue;
        }
    }
    return std::nullopt;
}

NoteFiles::Location NoteFiles::resolve(const NoteFileReference& reference) const {
    const auto [name, revision] = parts(reference);
    const fs::path folder = root_ / name;
    const fs::path document = folder / revisionsName / revision / documentName;
    inside(document);
    std::error_code error;
    if (fs::exists(document, error))
        return {folder, document};
    if (auto found = locate(name, revision)) {
        const fs::path foundDocument = *found / revisionsName / revision / documentName;
        inside(foundDocument);
        return {*found, foundDocument};
    }
    return {folder, document};
}

std::string NoteFiles::storedName(const fs::path& url) {
    // Linux file systems store names as given, so the name a lookup succeeded with is the
    // stored one.
    fs::path path = url;
    if (!path.has_filename())
        path = path.parent_path();
    return path.filename().string();
}

bool NoteFiles::available(std::string_view name, const std::optional<fs::path>& existing) const {
    int error = 0;
    const auto status = linkStatus(root_ / std::string(name), &error);
    if (!status)
        return error == ENOENT;
    if (!existing)
        return false;
    const auto own = linkStatus(*existing);
    return own && own->device == status->device && own->inode == status->inode;
}

NoteFiles::WriteFolder NoteFiles::folder(const NoteDocument& note,
                                         const std::optional<NoteFileReference>& previous,
                                         bool settled) const {
    const std::string name = folderName(note.title, note.id);
    if (!previous)
        return {name, std::nullopt};

    const Location location = resolve(*previous);
    std::optional<fs::path> existing;
    if (files::entryExists(location.folder))
        existing = location.folder;
    const std::string previousName = parts(*previous).folderName;

    if (!settled)
        return {previousName, existing};
    if (previousName == name && existing && storedName(*existing) == name) {
        return {previousName, existing};
    }
    if (available(name, existing))
        return {name, existing};
    if (existing)
        return {storedName(*existing), existing};
    return {previousName, std::nullopt};
}

std::optional<std::string> NoteFiles::pendingRename(const NoteDocument& note,
                                                    PayloadView previous) const {
    const auto reference = NoteFileReference::fromPayload(previous);
    if (!reference)
        return std::nullopt;
    const WriteFolder target = folder(note, reference, true);
    const std::string current =
        target.existing ? storedName(*target.existing) : parts(*reference).folderName;
    if (target.name == current)
        return std::nullopt;
    return target.name;
}

// ---- Reading -------------------------------------------------------------------------------

std::optional<fs::path> NoteFiles::directory(PayloadView payload) const {
    const auto reference = NoteFileReference::fromPayload(payload);
    if (!reference)
        return std::nullopt;
    return resolve(*reference).folder;
}

NoteDocument NoteFiles::readDocument(const NoteFileReference& reference) const {
    const Location location = resolve(reference);
    return PayloadCoding::decode<NoteDocument>(vell::files::readWholeFile(location.document));
}

NoteDocument NoteFiles::read(PayloadView payload) const {
    const auto reference = NoteFileReference::fromPayload(payload);
    if (!reference)
        return PayloadCoding::decode<NoteDocument>(payload.bytes);
    try {
        return readDocument(*reference);
    } catch (const fs::filesystem_error& error) {
        if (!isMissing(error))
            throw;
    }
    // The folder was renamed between resolving and reading: resolve again.
    return readDocument(*reference);
}

// ---- Staging -------------------------------------------------------------------------------

files::StagedFileWrites NoteFiles::writeRevisionFiles(const fs::path& revisionFolder,
                                                      const NoteDocument& note,
                                                      const NoteDocument& source,
                                                      std::optional<double> duration) const {
    // The revision folder is new and nothing references it before its files are synced, so
    // the files go straight to their names: no reader can meet one half written.
    const JSONEncodingOptions documentCoding{.prettyPrinted = true};
    files::StagedFileWrites writes;
    writes.add(revisionFolder / documentName, encodeJSON(note, documentCoding));

    const NoteMarkdown markdown(source, duration, timeZone_);
    writes.add(revisionFolder / "notes.md", markdown.notesFile());
    writes.add(revisionFolder / "transcript.md", markdown.transcriptFile());
    if (const auto summary = markdown.summaryFile()) {
        SummaryFileWrites::record(*summary);
        writes.add(revisionFolder / std::string(NoteSummaryFile::name), *summary);
    }
    if (const auto& rtf = source.userNotesRTF()) {
        writes.add(revisionFolder / "notes.rtf",
                   std::string_view(reinterpret_cast<const char*>(rtf->data()), rtf->size()));
    }
    return writes;
}

NoteFiles::StagedRevision NoteFiles::stage(const NoteDocument& note,
                                           std::optional<PayloadView> previous,
                                           const std::optional<NoteDocument>& projection,
                                           bool settled, std::optional<double> duration) const {
    std::optional<NoteFileReference> previousReference;
    if (previous)
        previousReference = NoteFileReference::fromPayload(*previous);
    const WriteFolder target = folder(note, previousReference, settled);

    const std::string revision = UUID::random().uuidString();
    NoteFileReference reference{target.name + "/" + std::string(revisionsName) + "/" + revision +
                                "/" + std::string(documentName)};
    parts(reference);

    const fs::path noteFolder = target.existing.value_or(root_ / target.name);
    const fs::path revisionFolder = noteFolder / revisionsName / revision;
    inside(revisionFolder);

    createFolder(revisionFolder, false);
    try {
        files::StagedFileWrites writes =
            writeRevisionFiles(revisionFolder, note, projection.value_or(note), duration);
        return StagedRevision{std::move(reference), revisionFolder, std::move(writes)};
    } catch (...) {
        abandon(revisionFolder);
        throw;
    }
}

NoteFileReference NoteFiles::prepare(const NoteDocument& note, std::optional<PayloadView> previous,
                                     const std::optional<NoteDocument>& projection, bool settled,
                                     std::optional<double> duration) const {
    StagedRevision staged = stage(note, previous, projection, settled, duration);
    try {
        staged.writes.sync();
    } catch (...) {
        abandon(staged.folder);
        throw;
    }
    return std::move(staged.reference);
}

// ---- Publishing ----------------------------------------------------------------------------

bool NoteFiles::holdsUnreadSummary(const fs::path& link, const fs::path& revisionFile, Date now) {
    if (files::linkDestination(link))
        return false;
    struct stat status {};
    if (::lstat(link.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    const double modified = static_cast<double>(status.st_mtim.tv_sec) +
                            static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    if (now.timeIntervalSince1970() - modified >= unreadSummaryWindow)
        return false;

    std::string text;
    try {
        text = vell::files::readWholeFile(link);
    } catch (const fs::filesystem_error&) {
        return false;
    }
    if (!text::isValidUTF8(text) || SummaryFileWrites::wasWritten(text))
        return false;

    std::optional<std::string> revisionMarkdown;
    try {
        const std::string revisionText = vell::files::readWholeFile(revisionFile);
        if (text::isValidUTF8(revisionText))
            revisionMarkdown = NoteSummaryFile::markdown(revisionText);
    } catch (const std::exception&) {
        revisionMarkdown.reset();
    }
    std::string topMarkdown;
    try {
        topMarkdown = NoteSummaryFile::markdown(text);
    } catch (const std::exception&) {
        return revisionMarkdown.has_value();
    }
    return !revisionMarkdown || *revisionMarkdown != topMarkdown;
}

void NoteFiles::linkTopLevelEntries(const fs::path& noteFolder, const fs::path& revisionFolder,
                                    Date now) const {
    for (std::string_view nameView : topLevelNames) {
        const std::string name(nameView);
        const fs::path link = noteFolder / name;
        const bool optional = name == "notes.rtf" || name == "summary.md";
        if (name == "summary.md" && holdsUnreadSummary(link, revisionFolder / name, now))
            continue;
        if (optional && !files::entryExists(revisionFolder / name)) {
            std::error_code ignored;
            fs::remove(link, ignored);
            continue;
        }
        const std::string destination = std::string(currentName) + "/" + name;
        // A new note folder has none of its links yet: one call makes each.
        if (::symlink(destination.c_str(), link.c_str()) == 0)
            continue;
        if (files::linkDestination(link))
            continue;
        if (files::entryExists(link))
            removeEverything(link);
        std::error_code error;
        fs::create_symlink(fs::path(destination), link, error);
        if (error)
            throw fs::filesystem_error("cannot create link", link, error);
    }
}

void NoteFiles::markSuperseded(const fs::path& noteFolder, const fs::path& revisionFolder,
                               Date now) const {
    const auto destination = files::linkDestination(noteFolder / currentName);
    if (!destination)
        return;
    const std::string revisionName = revisionFolder.filename().string();
    if (*destination == std::string(revisionsName) + "/" + revisionName)
        return;

    std::vector<std::string_view> pieces;
    for (auto piece : splitKeepingEmpty(*destination, '/')) {
        if (!piece.empty())
            pieces.push_back(piece);
    }
    if (pieces.size() != 2 || pieces[0] != revisionsName || !UUID::parse(pieces[1]))
        return;
    const NoteFileReference old{noteFolder.filename().string() + "/" + std::string(revisionsName) +
                                "/" + std::string(pieces[1]) + "/" + std::string(documentName)};
    const Location location = resolve(old);
    const fs::path oldRevision = location.document.parent_path();
    std::error_code error;
    if (fs::exists(oldRevision, error))
        writeMarker(oldRevision, now);
}

void NoteFiles::publish(const NoteFileReference& reference, Date now) const {
    const auto [referenceName, revision] = parts(reference);
    const fs::path expected = root_ / referenceName;

    Location location = resolve(reference);
    const std::string stored = storedName(location.folder);
    std::error_code error;
    if (stored != referenceName && fs::exists(location.folder / revisionsName / revision, error)) {
        // Never over another entry; a folder that cannot be renamed keeps its old name, where
        // resolution still finds it.
        ::renameat2(AT_FDCWD, (root_ / stored).c_str(), AT_FDCWD, expected.c_str(),
                    RENAME_NOREPLACE);
        location = resolve(reference);
    }
    const fs::path revisionFolder = location.document.parent_path();
    const fs::path noteFolder = revisionFolder.parent_path().parent_path();
    linkTopLevelEntries(noteFolder, revisionFolder, now);
    markSuperseded(noteFolder, revisionFolder, now);

    const std::string destination =
        std::string(revisionsName) + "/" + revisionFolder.filename().string();
    // A folder without ".current" (a new note's) gets it in one call: the link appears whole.
    if (::symlink(destination.c_str(), (noteFolder / currentName).c_str()) == 0)
        return;
    const fs::path temporary =
        noteFolder / (std::string(currentName) + "-" + UUID::random().uuidString());
    fs::create_symlink(fs::path(destination), temporary, error);
    if (error)
        throw fs::filesystem_error("cannot create link", temporary, error);
    const int renamed = ::rename(temporary.c_str(), (noteFolder / currentName).c_str());
    const int renameError = errno;
    if (renamed != 0) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw fs::filesystem_error("cannot switch the current revision", noteFolder / currentName,
                                   std::error_code(renameError, std::generic_category()));
    }
}

// ---- Upkeep --------------------------------------------------------------------------------

void NoteFiles::pruneRevisions(PayloadView payload, Date now) const {
    const auto reference = NoteFileReference::fromPayload(payload);
    if (!reference)
        return;
    const Location location = resolve(*reference);
    const fs::path current = location.document.parent_path();
    const fs::path revisions = current.parent_path();
    const std::string currentRevision = current.filename().string();
    // Without the revision the row names, nothing here is known to be superseded: the other
    // revisions may be the only copies of the note left, so none of them is marked or removed.
    std::error_code missing;
    if (!fs::is_directory(current, missing))
        return;
    const double cutoff = now.timeIntervalSince1970() - supersededRetention;

    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(revisions))
        entries.push_back(entry.path());
    for (const fs::path& entry : entries) {
        const std::string name = entry.filename().string();
        if (name == currentRevision)
            continue;
        const auto status = fs::symlink_status(entry);
        if (status.type() != fs::file_type::directory)
            continue;
        if (!UUID::parse(name))
            continue;
        if (const auto supersededAt = markerTime(entry / supersededName)) {
            if (*supersededAt < cutoff)
                removeEverything(entry);
            continue;
        }
        writeMarker(entry, now);
    }
    removeAbandonedLinks(revisions.parent_path(), now);
}

void NoteFiles::remove(PayloadView payload) const {
    const auto reference = NoteFileReference::fromPayload(payload);
    if (!reference)
        return;
    const fs::path folder = resolve(*reference).folder;
    if (files::entryExists(folder))
        removeEverything(folder);
}

void NoteFiles::abandon(const fs::path& revisionFolder) const noexcept {
    std::error_code ignored;
    fs::remove_all(revisionFolder, ignored);
    // Only empty folders go: an existing note's folder keeps its other revisions and links.
    const fs::path revisions = revisionFolder.parent_path();
    if (revisions.filename() != revisionsName || ::rmdir(revisions.c_str()) != 0)
        return;
    const fs::path noteFolder = revisions.parent_path();
    if (noteFolder.parent_path() == root_)
        ::rmdir(noteFolder.c_str());
}

void NoteFiles::removeAbandonedLinks(const fs::path& noteFolder, Date now) const noexcept {
    const double cutoff = now.timeIntervalSince1970() - abandonedLinkRetention;
    const std::string prefix = std::string(currentName) + "-";
    for (const std::string& name : entryNames(noteFolder)) {
        if (name.compare(0, prefix.size(), prefix) != 0 ||
            !UUID::parse(std::string_view(name).substr(prefix.size()))) {
            continue;
        }
        const fs::path link = noteFolder / name;
        const auto changed = modifiedAt(link);
        if (!isLink(link) || !changed || *changed >= cutoff)
            continue;
        std::error_code ignored;
        fs::remove(link, ignored);
    }
}

void NoteFiles::removeAbandonedFolders(const std::vector<NoteFileReference>& owned,
                                       Date now) const noexcept {
    try {
        std::unordered_set<std::string> ownedNames;
        std::unordered_multimap<std::string, std::string> ownedRevisions; // by note id
        for (const NoteFileReference& reference : owned) {
            try {
                ReferenceParts referenceParts = parts(reference);
                if (const auto id = noteIDOfFolder(referenceParts.folderName)) {
                    ownedRevisions.emplace(*id, referenceParts.revision);
                }
                ownedNames.insert(std::move(referenceParts.folderName));
            } catch (const VellError&) {
                // An invalid reference owns no folder.
            }
        }
        const double cutoff = now.timeIntervalSince1970() - supersededRetention;
        for (const std::string& name : entryNames(root_)) {
            if (ownedNames.count(name) != 0)
                continue;
            const auto id = noteIDOfFolder(name);
            const fs::path folder = root_ / name;
            if (!id || !isFolder(folder))
                continue;
            // A folder renamed since its row's reference was written is found by its revision.
            bool renamedOwned = false;
            const auto [first, last] = ownedRevisions.equal_range(*id);
            for (auto at = first; at != last && !renamedOwned; ++at) {
                renamedOwned = files::entryExists(folder / revisionsName / at->second);
            }
            if (renamedOwned)
                continue;
            try {
                clearAbandonedFolder(folder, cutoff, now);
            } catch (const std::exception&) {
                // Tried again at the next open.
            }
        }
    } catch (...) {
        // Nothing here may fail an open: what is left is cleared by a later one.
    }
}

void NoteFiles::clearAbandonedFolder(const fs::path& folder, double cutoff, Date now) const {
    // Read before anything here is removed, which changes the folders' times.
    const auto folderChanged = modifiedAt(folder);
    const fs::path revisions = folder / revisionsName;
    const auto revisionsChanged = modifiedAt(revisions);
    bool keep = !folderChanged || *folderChanged >= cutoff ||
                (revisionsChanged && *revisionsChanged >= cutoff);

    std::string currentRevision;
    const bool published = files::entryExists(folder / currentName);
    if (const auto destination = files::linkDestination(folder / currentName)) {
        const std::string prefix = std::string(revisionsName) + "/";
        if (destination->compare(0, prefix.size(), prefix) == 0) {
            currentRevision = destination->substr(prefix.size());
        }
    }
    for (const std::string& name : entryNames(revisions)) {
        const fs::path entry = revisions / name;
        const auto changed = modifiedAt(entry);
        if (name == currentRevision || !UUID::parse(name) || !isFolder(entry) || !changed ||
            *changed >= cutoff) {
            keep = true;
            continue;
        }
        removeEverything(entry);
    }
    removeAbandonedLinks(folder, now);
    if (keep || published)
        return;

    // Only what the store itself puts into a note folder goes with it; anything else (a file a
    // user dropped there) keeps the folder.
    for (const std::string& name : entryNames(folder)) {
        const bool ours =
            (name == revisionsName && isFolder(revisions)) ||
            (isLink(folder / name) && std::find(std::begin(topLevelNames), std::end(topLevelNames),
                                                name) != std::end(topLevelNames));
        if (!ours)
            return;
    }
    if (!entryNames(revisions).empty())
        return;
    removeEverything(folder);
}

} // namespace vell::storage
