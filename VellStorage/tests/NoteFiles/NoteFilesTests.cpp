#include "VellStorage/NoteFiles/NoteFiles.hpp"

#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Notes/NoteMarkdown.hpp"
#include "VellStorage/NoteFiles/FileOperations.hpp"
#include "VellStorage/Payload/PayloadCoding.hpp"
#include "VellStorage/SummaryWrites/SummaryFileWrites.hpp"
#include "VellStorage/tests/Database/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vell::storage {
namespace {

namespace fs = std::filesystem;

const ArtifactID noteID{*UUID::parse("6F1C2B3A-4D5E-4F60-8172-93A4B5C6D7E8")};
constexpr const char* noteIDText = "6f1c2b3a-4d5e-4f60-8172-93a4b5c6d7e8";

NoteDocument makeNote(std::string title, std::string transcript = "hello world") {
    NoteDocument note(noteID, NoteKind::voiceNote, std::move(title), "my notes", std::nullopt,
                      std::move(transcript), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, Date(700000000), Date(700000100));
    return note;
}

NoteSummary makeSummary(std::string markdown) {
    return NoteSummary{.markdown = std::move(markdown),
                       .writtenBy = "Claude",
                       .writtenAt = Date(700000200),
                       .origin = NoteSummary::Origin::aiApp};
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path) {
    return vell::files::readWholeFile(path);
}

void setModified(const fs::path& path, double unixSeconds) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unixSeconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.insert(entry.path().filename());
    return out;
}

template <class F> std::string storageFailureMessage(F&& operation) {
    try {
        operation();
    } catch (const VellError& error) {
        EXPECT_EQ(error.errorCase(), VellError::Case::storageFailure);
        EXPECT_EQ(error.cause()->reason(), DiagnosticCause::Reason::storagePathRejected);
        return error.detail();
    }
    return "no error";
}

class NoteFilesTest : public ::testing::Test {
protected:
    // Stages and publishes one write; returns the row payload.
    std::string write(const NoteDocument& note, const std::optional<std::string>& previous,
                      bool settled = true, Date now = Date::now()) {
        const auto reference = files.prepare(note, previous, std::nullopt, settled, std::nullopt);
        files.publish(reference, now);
        return reference.payload();
    }

    fs::path folderOf(const std::string& payload) { return *files.directory(payload); }
    fs::path revisionOf(const std::string& payload) {
        return files.resolve(*NoteFileReference::fromPayload(payload)).document.parent_path();
    }

    testing::TemporaryFolder folder;
    const fs::path base = folder.path();
    const fs::path root = base / "Notetaker";
    NoteFiles files{"/nonexistent", {.timeZone = "UTC"}};

    void useRoot() { files = NoteFiles(root, {.timeZone = "UTC"}); }
};

TEST(NoteFileNames, FolderNameCleansTheTitle) {
    std::string sixty;
    for (int i = 0; i < 60; ++i)
        sixty += "\u65E5"; // 日, three UTF-8 bytes
    std::string fiftyThree;
    for (int i = 0; i < 53; ++i)
        fiftyThree += "\u65E5";
    struct Case {
        std::string title;
        std::string expected;
    };
    const Case cases[] = {
        {"", "Untitled note"},
        {" \n\t ", "Untitled note"},
        {"Voice note", "Untitled note"},
        {"  Meeting note ", "Untitled note"},
        {"*..--Plan: Q3/Q4*", "Plan Q3 Q4"},
        {"Q3 planning: budget/hiring", "Q3 planning budget hiring"},
        {"Tom\u2019s (draft) & co., v1.2+ -x'", "Tom\u2019s (draft) & co., v1.2+ -x'"},
        {"Cafe\u0301 #1 \U0001F600 end", "Caf\u00E9 1 end"},
        {"...", "Untitled note"},
        {std::string(100, 'a'), std::string(70, 'a')},
        {sixty, fiftyThree},
        {std::string(69, 'a') + " b", std::string(69, 'a')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NoteFiles::folderName(c.title, noteID), c.expected + " - " + noteIDText)
            << c.title;
    }
}

TEST(NoteFileNames, ReferencesMustHaveTheRevisionForm) {
    const std::string uuid = "0A1B2C3D-4E5F-4061-8273-9A8B7C6D5E4F";
    const std::string rejected[] = {
        "a/.revisions/x/document.json",
        "a/b/.revisions/" + uuid + "/document.json",
        "../.revisions/" + uuid + "/document.json",
        "./.revisions/" + uuid + "/document.json",
        "/.revisions/" + uuid + "/document.json",
        "a/.revisions/" + uuid + "/notes.md",
        "a/revisions/" + uuid + "/document.json",
        "a/.revisions/" + uuid + "/document.json/",
        "",
    };
    for (const auto& text : rejected) {
        EXPECT_EQ(storageFailureMessage([&] { NoteFiles::parts({text}); }),
                  "Invalid note file reference")
            << text;
    }
    std::string lower = uuid;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto parts = NoteFiles::parts({"My note - x/.revisions/" + lower + "/document.json"});
    EXPECT_EQ(parts.folderName, "My note - x");
    EXPECT_EQ(parts.revision, lower);
}

TEST(NoteFileNames, ReferencePayloadIsStablePlainJSON) {
    const NoteFileReference reference{"A - b/.revisions/C/document.json"};
    EXPECT_EQ(reference.payload(), R"({"noteFile":"A - b\/.revisions\/C\/document.json"})");
    EXPECT_EQ(NoteFileReference::fromPayload(reference.payload()), reference);
    EXPECT_EQ(NoteFileReference::fromPayload(reference.payloadBytes()), reference);
    EXPECT_EQ(NoteFileReference::fromPayload(PayloadCoding::encode(makeNote("x"))), std::nullopt);
    EXPECT_EQ(NoteFileReference::fromPayload("not json"), std::nullopt);
}

TEST_F(NoteFilesTest, AWriteStagesARevisionThatPublishMakesCurrent) {
    useRoot();
    NoteDocument note = makeNote("Plan: Q3");
    note.summary = makeSummary("- ship it");
    note.setUserNotesRTF(Bytes{'{', '\\', 'r', 't', 'f', '1', '}'});

    const auto reference = files.prepare(note, std::nullopt, std::nullopt, false, 12.0);
    const fs::path folder = root / (std::string("Plan Q3 - ") + noteIDText);
    const fs::path revision = files.resolve(reference).document.parent_path();
    EXPECT_EQ(revision.parent_path().parent_path(), folder);
    EXPECT_EQ(names(folder), (std::set<std::string>{".revisions"})) << "staging links nothing";
    EXPECT_EQ(names(revision), (std::set<std::string>{"document.json", "notes.md", "notes.rtf",
                                                      "summary.md", "transcript.md"}));

    const NoteMarkdown markdown(note, 12.0, "UTC");
    EXPECT_EQ(readText(revision / "notes.md"), markdown.notesFile());
    EXPECT_EQ(readText(revision / "transcript.md"), markdown.transcriptFile());
    EXPECT_EQ(readText(revision / "summary.md"), *markdown.summaryFile());
    EXPECT_EQ(readText(revision / "notes.rtf"), "{\\rtf1}");
    EXPECT_TRUE(SummaryFileWrites::wasWritten(*markdown.summaryFile()));
    EXPECT_EQ(readText(revision / "document.json"), encodeJSON(note, {.prettyPrinted = true}));
    EXPECT_EQ(files.read(reference.payload()), note);
    EXPECT_EQ(files.read(reference.payloadBytes()), note) << "a BLOB column's bytes read alike";

    files.publish(reference);
    EXPECT_EQ(*files::linkDestination(folder / ".current"),
              ".revisions/" + revision.filename().string());
    for (const char* name :
         {"notes.md", "transcript.md", "summary.md", "document.json", "notes.rtf"}) {
        EXPECT_EQ(files::linkDestination(folder / name), std::string(".current/") + name);
        EXPECT_EQ(readText(folder / name), readText(revision / name)) << name;
    }
    EXPECT_FALSE(fs::exists(revision / ".superseded")) << "the first publish supersedes nothing";
    EXPECT_EQ(files.directory(reference.payload()), folder);
}

TEST_F(NoteFilesTest, PublishingTwiceChangesNothing) {
    useRoot();
    const auto reference =
        files.prepare(makeNote("A"), std::nullopt, std::nullopt, true, std::nullopt);
    files.publish(reference);
    const fs::path folder = *files.directory(reference.payload());
    const auto before = names(folder);
    files.publish(reference);
    EXPECT_EQ(names(folder), before);
    EXPECT_EQ(names(folder / ".revisions").size(), 1u);
    EXPECT_FALSE(fs::exists(revisionOf(reference.payload()) / ".superseded"));
}

TEST_F(NoteFilesTest, ANewRevisionSupersedesTheCurrentOne) {
    useRoot();
    const std::string first = write(makeNote("A", "one"), std::nullopt);
    const Date now = Date::fromUnixTime(1800000000.25);
    const std::string second = write(makeNote("A", "two"), first, true, now);
    EXPECT_EQ(folderOf(first), folderOf(second));
    EXPECT_EQ(readText(revisionOf(first) / ".superseded"), "1800000000.25");
    EXPECT_FALSE(fs::exists(revisionOf(second) / ".superseded"));
    EXPECT_EQ(files.read(first).transcript, "one") << "an old reference still reads its revision";
    EXPECT_EQ(files.read(second).transcript, "two");
    EXPECT_EQ(readText(folderOf(second) / "transcript.md"),
              readText(revisionOf(second) / "transcript.md"));
}

TEST_F(NoteFilesTest, OnlyASettledWriteRenamesTheFolder) {
    useRoot();
    const std::string first = write(makeNote("Old title"), std::nullopt);
    const fs::path oldFolder = root / (std::string("Old title - ") + noteIDText);
    const fs::path newFolder = root / (std::string("New title - ") + noteIDText);

    EXPECT_EQ(files.pendingRename(makeNote("New title"), first),
              std::string("New title - ") + noteIDText);
    EXPECT_EQ(files.pendingRename(makeNote("Old title"), first), std::nullopt);
    EXPECT_EQ(files.pendingRename(makeNote("New title"), PayloadCoding::encode(makeNote("x"))),
              std::nullopt);

    const auto unsettled =
        files.prepare(makeNote("New title"), first, std::nullopt, false, std::nullopt);
    EXPECT_EQ(NoteFiles::parts(unsettled).folderName, oldFolder.filename());
    files.publish(unsettled);
    EXPECT_TRUE(fs::exists(oldFolder));

    const auto settled =
        files.prepare(makeNote("New title"), unsettled.payload(), std::nullopt, true, std::nullopt);
    EXPECT_EQ(NoteFiles::parts(settled).folderName, newFolder.filename());
    EXPECT_TRUE(fs::exists(oldFolder)) << "staging never renames";
    EXPECT_EQ(files.read(settled.payload()).title, "New title") << "found by the note id";
    files.publish(settled);
    EXPECT_FALSE(fs::exists(oldFolder));
    EXPECT_TRUE(fs::exists(newFolder / ".current"));
    EXPECT_EQ(files.read(first).title, "Old title")
        << "an older reference finds the renamed folder";
    EXPECT_EQ(files.directory(first), newFolder);
}

TEST_F(NoteFilesTest, AFolderKeepsItsNameWhenTheNewNameIsTaken) {
    useRoot();
    const std::string first = write(makeNote("Old"), std::nullopt);
    const fs::path taken = root / (std::string("New - ") + noteIDText);
    fs::create_directories(taken);
    EXPECT_FALSE(files.available(taken.filename().string(), folderOf(first)));
    EXPECT_TRUE(files.available("Free name", folderOf(first)));
    EXPECT_TRUE(files.available(folderOf(first).filename().string(), folderOf(first)));

    const auto settled = files.prepare(makeNote("New"), first, std::nullopt, true, std::nullopt);
    EXPECT_EQ(NoteFiles::parts(settled).folderName, std::string("Old - ") + noteIDText);
    files.publish(settled);
    EXPECT_TRUE(fs::is_empty(taken));
    EXPECT_EQ(files.read(settled.payload()).title, "New");
}

TEST_F(NoteFilesTest, PublishNeverRenamesOverAnotherEntry) {
    useRoot();
    const std::string first = write(makeNote("Old"), std::nullopt);
    const auto settled = files.prepare(makeNote("New"), first, std::nullopt, true, std::nullopt);
    // Something takes the new name between staging and publishing.
    const fs::path taken = root / NoteFiles::parts(settled).folderName;
    fs::create_directories(taken);
    files.publish(settled);
    EXPECT_TRUE(fs::is_empty(taken));
    EXPECT_EQ(files.read(settled.payload()).title, "New");
    EXPECT_EQ(readText(folderOf(first) / "document.json"),
              readText(revisionOf(settled.payload()) / "document.json"));
}

TEST_F(NoteFilesTest, PathsThroughALinkOutOfNotetakerAreRejected) {
    useRoot();
    const std::string payload = write(makeNote("Away"), std::nullopt);
    const fs::path folder = folderOf(payload);
    const fs::path outside = base / "outside";
    fs::rename(folder, outside);
    fs::create_directory_symlink(outside, folder);

    const std::string outsideMessage = "Note file is outside Notetaker";
    EXPECT_EQ(storageFailureMessage([&] { files.read(payload); }), outsideMessage);
    EXPECT_EQ(
        storageFailureMessage([&] { files.publish(*NoteFileReference::fromPayload(payload)); }),
        outsideMessage);
    EXPECT_EQ(storageFailureMessage([&] {
                  files.prepare(makeNote("Away"), payload, std::nullopt, false, std::nullopt);
              }),
              outsideMessage);
    EXPECT_EQ(storageFailureMessage([&] { files.remove(payload); }), outsideMessage);
    EXPECT_TRUE(fs::exists(outside / ".current"));
    EXPECT_EQ(names(outside / ".revisions").size(), 1u) << "nothing staged outside";
    EXPECT_EQ(storageFailureMessage([&] { files.inside(root); }), outsideMessage);
}

TEST_F(NoteFilesTest, OnlyPathsThatStayInNotetakerOnceLinksAndDotsAreResolvedAreInside) {
    useRoot();
    const fs::path outside = base / "outside";
    fs::create_directories(outside);
    fs::create_directories(root / "note" / ".revisions");
    fs::create_directory_symlink(outside, root / "away");
    fs::create_directory_symlink(outside, root / "note" / "away");
    fs::create_directory_symlink(root / "note", root / "alias");
    fs::create_directories(base / "Notetaker-other");

    struct Case {
        const char* label;
        fs::path url;
        bool inside;
    };
    const Case cases[] = {
        {"existing folders, missing tail", root / "note" / ".revisions" / "r1" / "document.json",
         true},
        {"nothing of it exists yet", root / "missing" / "deeper", true},
        {"a link out at the first name", root / "away" / "x", false},
        {"a link out further down", root / "note" / "away" / "x", false},
        {"a link that stays inside", root / "alias" / ".revisions", true},
        {"dots that stay inside", root / "note" / ".." / "other", true},
        {"dots that climb out", root / "note" / ".." / ".." / "outside", false},
        {"dots in a missing tail that climb out", root / "missing" / ".." / ".." / "x", false},
        {"a sibling whose name starts like the root", base / "Notetaker-other" / "x", false},
        {"the root itself", root, false},
    };
    for (const Case& c : cases) {
        if (c.inside) {
            EXPECT_EQ(files.inside(c.url), c.url) << c.label;
        } else {
            EXPECT_EQ(storageFailureMessage([&] { files.inside(c.url); }),
                      "Note file is outside Notetaker")
                << c.label;
        }
    }
}

TEST_F(NoteFilesTest, AFreshSummaryFromAnotherApplicationStaysUntilRead) {
    useRoot();
    NoteDocument note = makeNote("S");
    note.summary = makeSummary("- mine");
    const std::string first = write(note, std::nullopt);
    const fs::path summary = folderOf(first) / "summary.md";
    const double written = 1800000000;

    struct Case {
        const char* label;
        std::string text;
        double age;
        bool recorded;
        bool keptAsFile;
    };
    const Case cases[] = {
        {"fresh agent summary", "Agent summary\n", 3, false, true},
        {"old agent summary", "Agent summary\n", 15, false, false},
        {"the application's own text", "Own text " + UUID::random().uuidString(), 3, true, false},
        {"the same summary as the revision", "- mine\n", 3, false, false},
        {"an unconvertible file over a convertible revision", "   \n", 3, false, true},
    };
    std::string previous = first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(summary);
        writeText(summary, c.text);
        if (c.recorded)
            SummaryFileWrites::record(c.text);
        setModified(summary, written);
        previous = write(note, previous, true, Date::fromUnixTime(written + c.age));
        EXPECT_EQ(!files::linkDestination(summary).has_value(), c.keptAsFile);
        if (c.keptAsFile) {
            EXPECT_EQ(readText(summary), c.text);
        }
    }
}

TEST_F(NoteFilesTest, OptionalFilesLeaveWithTheRevisionThatDropsThem) {
    useRoot();
    NoteDocument note = makeNote("R");
    note.summary = makeSummary("- s");
    note.setUserNotesRTF(Bytes{'{', '}'});
    const std::string first = write(note, std::nullopt);
    const fs::path folder = folderOf(first);
    EXPECT_TRUE(files::linkDestination(folder / "summary.md"));
    EXPECT_TRUE(files::linkDestination(folder / "notes.rtf"));

    note.summary.reset();
    note.setUserNotesRTF(std::nullopt);
    write(note, first);
    EXPECT_FALSE(files::entryExists(folder / "summary.md"));
    EXPECT_FALSE(files::entryExists(folder / "notes.rtf"));
}

TEST_F(NoteFilesTest, PublishReplacesPlainFilesAtTopLevelNames) {
    useRoot();
    const auto reference =
        files.prepare(makeNote("P"), std::nullopt, std::nullopt, true, std::nullopt);
    const fs::path folder = *files.directory(reference.payload());
    writeText(folder / "notes.md", "stray");
    fs::create_directories(folder / "transcript.md" / "inner");
    files.publish(reference);
    EXPECT_EQ(files::linkDestination(folder / "notes.md"), ".current/notes.md");
    EXPECT_EQ(files::linkDestination(folder / "transcript.md"), ".current/transcript.md");
}

TEST_F(NoteFilesTest, PruningRemovesRevisionsADayAfterTheyWereSuperseded) {
    useRoot();
    const std::string current = write(makeNote("Prune"), std::nullopt);
    const fs::path revisions = revisionOf(current).parent_path();
    const double now = 1800000000;
    struct Case {
        std::string name;
        std::optional<std::string> marker; // nullopt: none
        bool kept;
        bool markedNow;
    };
    auto uuid = [] { return UUID::random().uuidString(); };
    const std::vector<Case> cases = {
        {uuid(), files::shortestDecimal(now - 86399), true, false},
        {uuid(), files::shortestDecimal(now - 86401), false, false},
        {uuid(), std::nullopt, true, true},
        {uuid(), "soon", true, true},
        {uuid(), "inf", true, true},
        {"not-a-uuid", files::shortestDecimal(now - 90000), true, false},
    };
    for (const auto& c : cases) {
        fs::create_directories(revisions / c.name);
        if (c.marker)
            writeText(revisions / c.name / ".superseded", *c.marker);
    }
    const std::string linked = uuid();
    fs::create_directory_symlink(base, revisions / linked);

    files.pruneRevisions(current, Date::fromUnixTime(now));

    EXPECT_TRUE(fs::exists(revisionOf(current) / "document.json"));
    EXPECT_FALSE(fs::exists(revisionOf(current) / ".superseded"));
    EXPECT_TRUE(files::linkDestination(revisions / linked)) << "links are never touched";
    EXPECT_FALSE(fs::exists(base / ".superseded"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.marker.value_or("(none)"));
        EXPECT_EQ(fs::exists(revisions / c.name), c.kept);
        if (c.markedNow) {
            EXPECT_EQ(readText(revisions / c.name / ".superseded"), "1800000000.0");
        }
    }
}

TEST_F(NoteFilesTest, PruningKeepsEverythingWhenTheNamedRevisionIsMissing) {
    useRoot();
    const std::string first = write(makeNote("Lost", "one"), std::nullopt);
    const std::string second =
        write(makeNote("Lost", "two"), first, true, Date::fromUnixTime(1700000000));
    fs::remove_all(revisionOf(second));
    files.pruneRevisions(second, Date::fromUnixTime(1800000000));
    EXPECT_EQ(files.read(first).transcript, "one") << "the only copy left stays";
}

TEST_F(NoteFilesTest, AFailedStagingLeavesNoRevisionBehind) {
    useRoot();
    const std::string first = write(makeNote("Keep"), std::nullopt);
    NoteDocument broken = makeNote("Keep");
    broken.updatedAt = Date(std::numeric_limits<double>::quiet_NaN()); // JSON cannot hold it
    EXPECT_THROW(files.prepare(broken, first, std::nullopt, true, std::nullopt), EncodingError);
    EXPECT_EQ(names(revisionOf(first).parent_path()),
              (std::set<std::string>{revisionOf(first).filename()}));
    EXPECT_EQ(files.read(first), makeNote("Keep"));
}

TEST_F(NoteFilesTest, AFailedFirstSaveLeavesNoFolderBehind) {
    useRoot();
    const std::string kept = write(makeNote("Other"), std::nullopt);
    NoteDocument broken = makeNote("New");
    broken.id = ArtifactID{UUID::random()};
    broken.updatedAt = Date(std::numeric_limits<double>::quiet_NaN()); // JSON cannot hold it
    EXPECT_THROW(files.prepare(broken, std::nullopt, std::nullopt, true, std::nullopt),
                 EncodingError);
    EXPECT_EQ(names(root), (std::set<std::string>{folderOf(kept).filename()}));
}

TEST_F(NoteFilesTest, ReadersAlwaysSeeOneWholeRevision) {
    useRoot();
    constexpr int writes = 15;
    std::vector<NoteDocument> versions;
    std::set<std::string> renderings;
    for (int i = 0; i < writes; ++i) {
        versions.push_back(
            makeNote("Busy", "version " + std::to_string(i) + " " + std::string(4000, 'x')));
        renderings.insert(NoteMarkdown(versions.back(), std::nullopt, "UTC").transcriptFile());
    }
    std::string payload = write(versions[0], std::nullopt);
    const fs::path topLevel = folderOf(payload) / "transcript.md";

    std::atomic<bool> done = false;
    std::atomic<int> reads = 0;
    std::thread reader([&] {
        while (!done) {
            const std::string text = readText(topLevel);
            EXPECT_EQ(renderings.count(text), 1u)
                << "a partial or mixed file: " << text.size() << " bytes";
            ++reads;
        }
    });
    for (int i = 1; i < writes; ++i)
        payload = write(versions[static_cast<std::size_t>(i)], payload);
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(
        readText(topLevel),
        *renderings.find(NoteMarkdown(versions.back(), std::nullopt, "UTC").transcriptFile()));
}

TEST_F(NoteFilesTest, AWholeDocumentPayloadHasNoFolder) {
    useRoot();
    NoteDocument note = makeNote("Legacy");
    std::string payload = PayloadCoding::encode(note);
    EXPECT_EQ(files.read(payload), note);
    EXPECT_EQ(files.directory(payload), std::nullopt);
    files.remove(payload);
    files.pruneRevisions(payload, Date::now());
    EXPECT_FALSE(fs::exists(root));
    // Dates of legacy documents may be ISO 8601 text.
    auto legacy = nlohmann::json::parse(payload);
    legacy["createdAt"] = "2023-03-08T20:26:40Z";
    EXPECT_EQ(files.read(legacy.dump()).createdAt, Date(700000000));
    EXPECT_THROW(files.read(R"({"title":"no id"})"), DecodingError);
}

TEST_F(NoteFilesTest, RemoveDeletesTheWholeFolder) {
    useRoot();
    const std::string payload = write(makeNote("Gone"), std::nullopt);
    const fs::path folder = folderOf(payload);
    files.remove(payload);
    EXPECT_FALSE(files::entryExists(folder));
    files.remove(payload); // nothing left to remove
    try {
        files.read(payload);
        ADD_FAILURE() << "read of a removed note";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

TEST(StagedFileWrites, FilesHoldTheirBytesAndNeverReplaceAnEntry) {
    testing::TemporaryFolder folder;
    const fs::path existing = folder.path() / "existing.md";
    writeText(existing, "kept");

    files::StagedFileWrites writes;
    writes.add(folder.path() / "a.md", "first");
    writes.add(folder.path() / "empty.md", "");
    // Written files are readable before the sync: a transaction reads what it staged.
    EXPECT_EQ(readText(folder.path() / "a.md"), "first");

    struct Refused {
        fs::path file;
        std::errc error;
    };
    for (const Refused& refused :
         {Refused{existing, std::errc::file_exists},
          Refused{folder.path() / "missing" / "b.md", std::errc::no_such_file_or_directory}}) {
        try {
            writes.add(refused.file, "other");
            ADD_FAILURE() << refused.file;
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code(), refused.error) << refused.file;
            EXPECT_EQ(error.path1(), refused.file);
        }
    }
    writes.sync();
    writes.sync(); // nothing left to sync
    EXPECT_EQ(readText(existing), "kept");
    EXPECT_EQ(names(folder.path()), (std::set<std::string>{"a.md", "empty.md", "existing.md"}));
    EXPECT_EQ(readText(folder.path() / "empty.md"), "");

    // A batch given up before its sync leaves its files for the folder's owner to remove.
    files::StagedFileWrites abandoned;
    abandoned.add(folder.path() / "c.md", "third");
    files::StagedFileWrites moved = std::move(abandoned);
    moved = files::StagedFileWrites();
    EXPECT_EQ(readText(folder.path() / "c.md"), "third");
}

TEST(BackgroundSync, WaitReportsTheWorksOutcomeAndNoWorkOutlivesItsTask) {
    struct Case {
        const char* name;
        std::function<void()> work;
        std::optional<std::errc> failure;
    };
    const fs::path file = "/store/notes.md";
    const auto ioError = std::make_error_code(std::errc::io_error);
    const Case cases[] = {
        {"succeeds", [] {}, std::nullopt},
        {"fails", [&] { throw fs::filesystem_error("cannot write file", file, ioError); },
         std::errc::io_error},
    };
    for (const Case& c : cases) {
        files::BackgroundSync sync(c.work);
        try {
            sync.wait();
            EXPECT_FALSE(c.failure) << c.name;
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code(), *c.failure) << c.name;
            EXPECT_EQ(error.path1(), file) << c.name;
        }
        EXPECT_NO_THROW(sync.wait()) << c.name << ": reported once";
    }

    // Given up without a wait (a transaction that failed elsewhere): the task still waits for
    // its work, and drops the work's failure.
    std::atomic<int> finished = 0;
    std::promise<void> open;
    const std::shared_future<void> gate = open.get_future().share();
    {
        std::vector<files::BackgroundSync> syncs;
        for (int i = 0; i < 8; ++i) {
            syncs.emplace_back([&finished, gate, i] {
                gate.wait();
                ++finished;
                if (i % 2 == 0)
                    throw std::runtime_error("lost");
            });
        }
        // Gone before the syncs: the works are held until the syncs start to go, so none has
        // finished unless their destruction waits for it.
        struct Opener {
            std::promise<void>& open;
            ~Opener() { open.set_value(); }
        } opener{open};
    }
    EXPECT_EQ(finished.load(), 8);
}

} // namespace
} // namespace vell::storage
