#include "VellStorage/Handoff/HandoffDraftStore.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Handoff/HandoffError.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellStorage/NoteFiles/FileOperations.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <sys/stat.h>

namespace vell::storage {
namespace {

namespace fs = std::filesystem;
using vell::testing::TemporaryFolder;

template <class T> T wait(Task<T> task) {
    return blockingWait(std::move(task));
}

Bytes png(std::size_t size) {
    Bytes bytes = {137, 80, 78, 71, 13, 10, 26, 10};
    bytes.resize(size, 0x42);
    return bytes;
}

HandoffCapture capture(std::int64_t byteCount) {
    HandoffCapture c;
    c.id = UUID::random();
    c.kind = HandoffCaptureKind::window;
    c.pixelWidth = 640;
    c.pixelHeight = 480;
    c.byteCount = byteCount;
    c.capturedAt = Date(500);
    return c;
}

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

unsigned mode(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The message of the HandoffError `work` throws; empty when it throws none.
template <class Work> std::string handoffErrorOf(Work&& work) {
    try {
        work();
    } catch (const HandoffError& error) {
        return error.message();
    }
    return {};
}

URL chatURL(std::string_view host, std::string_view word) {
    return *URL::parse("https://" + std::string(host) + "/" + std::string(word) + "/" +
                       UUID::random().description());
}

class HandoffDraftStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<HandoffDraftStore> makeStore() {
        return std::make_unique<HandoffDraftStore>(
            root, HandoffDraftStore::Environment{.now = [this] { return clock; }});
    }
    HandoffDraft draft(std::string task = "Summarise the page",
                       HandoffDestination destination = HandoffDestination::claudeChat) {
        return HandoffDraft(UUID::random(), std::move(task), destination, std::nullopt, clock);
    }
    fs::path folderOf(const HandoffDraft& d) const { return root / "Drafts" / d.id.uuidString(); }
    HandoffDraft readDraftFile(const HandoffDraft& d) const {
        return decodeJSON<HandoffDraft>(vell::files::readWholeFile(folderOf(d) / "draft.json"));
    }
    HandoffReceipt receipt(const HandoffDraft& d, std::optional<URL> target = std::nullopt,
                           std::optional<HandoffHistoryOutcome> outcome = std::nullopt,
                           std::optional<std::string> title = "A chat") {
        return HandoffReceipt(d.id, d.destination, std::move(target), std::move(title), d.text,
                              outcome, std::nullopt, clock);
    }

    TemporaryFolder folder;
    fs::path root = folder / "Hand-off";
    Date clock{1000};
    std::unique_ptr<HandoffDraftStore> store = makeStore();
};

TEST_F(HandoffDraftStoreTest, FoldersAndFilesArePrivateWhateverTheUmask) {
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        const mode_t previous = ::umask(mask);
        fs::remove_all(root);
        store = makeStore();
        HandoffDraft d = draft();
        wait(store->save(d));
        const HandoffCapture c = capture(64);
        d = wait(store->appendCapture(c, png(64), d));
        const HandoffDraft other = draft();
        wait(store->save(other));
        wait(store->complete(receipt(other)));
        ::umask(previous);

        for (const fs::path& path : {root, root / "Drafts", folderOf(d), root / "Receipts"}) {
            EXPECT_EQ(mode(path), 0700u) << path << " umask " << mask;
        }
        for (const fs::path& path :
             {folderOf(d) / "draft.json", folderOf(d) / (c.id.uuidString() + ".png"),
              root / "Receipts" / (other.id.uuidString() + ".json")}) {
            EXPECT_EQ(mode(path), 0600u) << path << " umask " << mask;
        }
    }

    // A folder that already exists is taken as it is; a replaced file is private again.
    fs::permissions(root / "Drafts",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    HandoffDraft d = draft();
    wait(store->save(d));
    fs::permissions(folderOf(d) / "draft.json",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    d.touch(Date(2000));
    wait(store->save(d));
    EXPECT_EQ(mode(root / "Drafts"), 0750u);
    EXPECT_EQ(mode(folderOf(d) / "draft.json"), 0600u);
}

TEST_F(HandoffDraftStoreTest, SavesSkipStaleAndDeletedDraftsAndDropUnnamedImages) {
    HandoffDraft d = draft();
    d.revision = 3;
    wait(store->save(d));
    EXPECT_EQ(readDraftFile(d), d);

    HandoffDraft stale = d;
    stale.revision = 2;
    stale.text = "stale";
    wait(store->save(stale));
    EXPECT_EQ(readDraftFile(d), d);

    HandoffDraft same = d;
    same.text = "same revision, written again";
    wait(store->save(same));
    EXPECT_EQ(readDraftFile(d), same);

    // Only images named by no capture go, by exact extension.
    const HandoffCapture kept = capture(32);
    const HandoffDraft withImage = wait(store->appendCapture(kept, png(32), same));
    for (const char* name : {"orphan.png", "SHOUT.PNG", "notes.txt"}) {
        files::writeAtomically(folderOf(d) / name, "x");
    }
    wait(store->save(withImage));
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folderOf(d)))
        names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"draft.json", kept.id.uuidString() + ".png",
                                            "SHOUT.PNG", "notes.txt"}));

    wait(store->deleteDraft(d.id));
    EXPECT_FALSE(fs::exists(folderOf(d)));
    HandoffDraft later = withImage;
    later.revision += 10;
    wait(store->save(later));
    EXPECT_FALSE(fs::exists(folderOf(d)));
    wait(store->deleteDraft(UUID::random())); // no folder: no error
}

TEST_F(HandoffDraftStoreTest, CapturesAreCheckedBeforeAnythingIsWritten) {
    const HandoffDraft d = draft();
    wait(store->save(d));
    struct Case {
        const char* name;
        Bytes bytes;
        std::int64_t byteCount;
        std::int64_t width;
        std::int64_t height;
    };
    Bytes unsigned_ = png(40);
    unsigned_[1] = 'X';
    const Case cases[] = {
        {"seven bytes", png(7), 7, 10, 10},
        {"byte count one off", png(40), 41, 10, 10},
        {"no width", png(40), 40, 0, 10},
        {"negative height", png(40), 40, 10, -1},
        {"no PNG signature", unsigned_, 40, 10, 10},
    };
    for (const Case& c : cases) {
        HandoffCapture rejected = capture(c.byteCount);
        rejected.pixelWidth = c.width;
        rejected.pixelHeight = c.height;
        EXPECT_EQ(handoffErrorOf([&] { wait(store->appendCapture(rejected, c.bytes, d)); }),
                  "The capture could not be saved. Try capturing again.")
            << c.name;
        EXPECT_FALSE(fs::exists(folderOf(d) / (rejected.id.uuidString() + ".png"))) << c.name;
    }
    EXPECT_EQ(readDraftFile(d), d);

    clock = Date(1500);
    const HandoffCapture accepted = capture(40);
    const HandoffDraft updated = wait(store->appendCapture(accepted, png(40), d));
    EXPECT_EQ(updated.captures, std::vector<HandoffCapture>{accepted});
    EXPECT_EQ(updated.revision, d.revision + 1);
    EXPECT_EQ(updated.updatedAt, Date(1500));
    EXPECT_EQ(readDraftFile(d), updated);
    EXPECT_EQ(vell::files::readWholeFile(folderOf(d) / (accepted.id.uuidString() + ".png")),
              text(png(40)));

    wait(store->deleteDraft(d.id));
    EXPECT_FALSE(
        handoffErrorOf([&] { wait(store->appendCapture(capture(40), png(40), updated)); }).empty());
    EXPECT_FALSE(fs::exists(folderOf(d)));
}

TEST_F(HandoffDraftStoreTest, APayloadNeedsEveryImageInPlace) {
    HandoffDraft d = draft();
    d.workingDirectory = URL::fileURL("/home/me/project", true);
    const HandoffCapture first = capture(30);
    const HandoffCapture second = capture(50);
    d = wait(store->appendCapture(first, png(30), d));
    d = wait(store->appendCapture(second, png(50), d));

    const HandoffPayload payload = wait(store->payload(d));
    EXPECT_EQ(payload.draftID, d.id);
    EXPECT_EQ(payload.captures, d.captures);
    EXPECT_EQ(payload.workingDirectory, d.workingDirectory);
    EXPECT_EQ(payload.imageURLs, (std::vector<URL>{store->imageURL(d.id, first.id),
                                                   store->imageURL(d.id, second.id)}));
    EXPECT_EQ(URL::fileURL((folderOf(d) / (second.id.uuidString() + ".png")).string()),
              store->imageURL(d.id, second.id));

    const fs::path image = folderOf(d) / (second.id.uuidString() + ".png");
    const std::string changed =
        "A saved capture is missing or changed. Remove it or capture it again.";
    fs::resize_file(image, 49);
    EXPECT_EQ(handoffErrorOf([&] { wait(store->payload(d)); }), changed);
    fs::remove(image);
    fs::create_directory(image);
    EXPECT_EQ(handoffErrorOf([&] { wait(store->payload(d)); }), changed);
    fs::remove(image);
    fs::create_symlink(folderOf(d) / (first.id.uuidString() + ".png"), image);
    EXPECT_EQ(handoffErrorOf([&] { wait(store->payload(d)); }), changed);
    fs::remove(image);
    EXPECT_THROW(wait(store->payload(d)), fs::filesystem_error);
}

TEST_F(HandoffDraftStoreTest, LoadingRecoversFinishedAndInterruptedDrafts) {
    {
        auto fresh = makeStore();
        EXPECT_TRUE(wait(fresh->load()).empty());
        EXPECT_EQ(fresh->unreadableDrafts(), 0);
    }
    HandoffDraft plain = draft("plain");
    plain.updatedAt = Date(1100);
    HandoffDraft dispatching = draft("was being sent");
    dispatching.deliveryStatus = HandoffDeliveryStatus::dispatching;
    dispatching.revision = 4;
    dispatching.updatedAt = Date(1050);
    const HandoffDraft finished = draft("finished");
    const HandoffDraft misfiled = draft("receipt of another");
    const HandoffDraft mislabelled = draft("wrong id inside");
    const HandoffDraft garbled = draft("garbled");
    for (const auto& d : {plain, dispatching, finished, misfiled, mislabelled, garbled}) {
        wait(store->save(d));
    }
    // A finished task whose folder outlived its receipt; a receipt file naming another draft;
    // a draft file with another id; a draft file that does not decode.
    fs::create_directories(root / "Receipts");
    files::writeAtomically(root / "Receipts" / (finished.id.uuidString() + ".json"),
                           encodeJSON(receipt(finished)));
    files::writeAtomically(root / "Receipts" / (misfiled.id.uuidString() + ".json"),
                           encodeJSON(receipt(plain)));
    HandoffDraft other = mislabelled;
    other.id = UUID::random();
    files::writeAtomically(folderOf(mislabelled) / "draft.json", encodeJSON(other));
    files::writeAtomically(folderOf(garbled) / "draft.json", "{\"id\":");
    fs::create_directories(root / "Drafts" / "not-a-uuid");
    fs::create_directories(root / "Drafts" / UUID::random().description()); // no draft.json

    clock = Date(3000);
    store = makeStore();
    const std::vector<HandoffDraft> loaded = wait(store->load());
    EXPECT_EQ(store->unreadableDrafts(), 3);
    HandoffDraft recovered = dispatching;
    recovered.deliveryStatus = HandoffDeliveryStatus::unconfirmed;
    recovered.deliveryDetail =
        "Vell One closed during delivery. Check the destination before trying again.";
    recovered.revision = 5;
    recovered.updatedAt = Date(3000);
    EXPECT_EQ(loaded, (std::vector<HandoffDraft>{recovered, plain}));
    EXPECT_EQ(readDraftFile(dispatching), recovered);
    EXPECT_FALSE(fs::exists(folderOf(finished)));
    for (const auto& kept : {misfiled, mislabelled, garbled})
        EXPECT_TRUE(fs::exists(folderOf(kept)));

    // The revision read is the floor for later saves.
    HandoffDraft stale = dispatching;
    stale.text = "stale";
    wait(store->save(stale));
    EXPECT_EQ(readDraftFile(dispatching), recovered);
}

TEST_F(HandoffDraftStoreTest, CompletionKeepsTheNewestHundredReceipts) {
    const HandoffDraft d = draft();
    wait(store->save(d));
    wait(store->complete(receipt(d)));
    EXPECT_FALSE(fs::exists(folderOf(d)));
    wait(store->save(d)); // completed drafts are deleted for this store
    EXPECT_FALSE(fs::exists(folderOf(d)));

    // A receipt whose content names another draft, and a file of another kind.
    const fs::path foreign = root / "Receipts" / (UUID::random().uuidString() + ".json");
    files::writeAtomically(foreign, encodeJSON(receipt(d)));
    files::writeAtomically(root / "Receipts" / "readme.txt", "kept");
    for (int i = 0; i < 100; ++i) {
        clock = Date(2000 + i);
        wait(store->complete(receipt(draft("task " + std::to_string(i)))));
    }
    std::size_t receipts = 0;
    for (const auto& entry : fs::directory_iterator(root / "Receipts")) {
        if (entry.path().extension() == ".json")
            ++receipts;
    }
    EXPECT_EQ(receipts, 100u);
    EXPECT_FALSE(fs::exists(foreign));
    EXPECT_TRUE(fs::exists(root / "Receipts" / "readme.txt"));

    const std::vector<HandoffReceipt> recent = wait(store->recentTasks());
    ASSERT_EQ(recent.size(), 20u);
    EXPECT_EQ(recent.front().text, "task 99");
    EXPECT_EQ(recent.back().text, "task 80");
}

TEST_F(HandoffDraftStoreTest, ConversationsComeFromSentReceiptsOnce) {
    const URL shared = chatURL("claude.ai", "chat");
    struct Case {
        const char* name;
        HandoffDestination destination;
        std::optional<URL> target;
        std::optional<HandoffHistoryOutcome> outcome;
        std::optional<std::string> title;
        bool listed;
    };
    const Case cases[] = {
        // latest first
        {"failed", HandoffDestination::claudeChat, chatURL("claude.ai", "chat"),
         HandoffHistoryOutcome::failed, "f", false},
        {"cancelled", HandoffDestination::claudeChat, chatURL("claude.ai", "chat"),
         HandoffHistoryOutcome::cancelled, "c", false},
        {"unconfirmed", HandoffDestination::claudeChat, chatURL("claude.ai", "chat"),
         HandoffHistoryOutcome::unconfirmed, "u", false},
        {"no link", HandoffDestination::claudeChat, std::nullopt, std::nullopt, "n", false},
        {"link of another destination", HandoffDestination::chatGPT, chatURL("claude.ai", "chat"),
         std::nullopt, "x", false},
        {"no outcome counts as sent", HandoffDestination::claudeChat, shared, std::nullopt, "Plan",
         true},
        {"same link and destination again", HandoffDestination::claudeChat, shared,
         HandoffHistoryOutcome::sent, "Older", false},
        {"same link, other destination", HandoffDestination::claude, shared,
         HandoffHistoryOutcome::sent, std::nullopt, true},
    };
    std::vector<HandoffConversation> expected;
    double at = 5000;
    for (const Case& c : cases) {
        clock = Date(at--);
        HandoffDraft d = draft(c.name, c.destination);
        wait(store->complete(receipt(d, c.target, c.outcome, c.title)));
        if (c.listed) {
            expected.push_back(*HandoffConversation::make(
                c.destination, *c.target, c.title.value_or("Untitled conversation")));
        }
    }
    EXPECT_EQ(wait(store->conversations()), expected);

    for (int i = 0; i < 12; ++i) {
        clock = Date(6000 + i);
        wait(store->complete(
            receipt(draft("chat", HandoffDestination::chatGPT), chatURL("chatgpt.com", "c"))));
    }
    EXPECT_EQ(wait(store->conversations()).size(), 10u);
}

TEST_F(HandoffDraftStoreTest, RetiringEndsEveryDraftWithAReceipt) {
    HandoffDraft ready = draft("check the chat");
    ready.deliveryStatus = HandoffDeliveryStatus::draftReady;
    const HandoffDraft unsent = draft("");
    wait(store->save(ready));
    wait(store->save(unsent));
    fs::create_directories(root / "Drafts" / UUID::random().uuidString());
    files::writeAtomically(root / "Drafts" / "stray.txt", "x");
    const HandoffDraft garbled = draft();
    wait(store->save(garbled));
    files::writeAtomically(folderOf(garbled) / "draft.json", "not json");

    clock = Date(4000);
    store = makeStore();
    wait(store->retireInterruptedTasks());
    EXPECT_FALSE(fs::exists(root / "Drafts"));
    EXPECT_EQ(store->unreadableDrafts(), 0);

    std::map<UUID, HandoffReceipt> byDraft;
    for (const auto& r : wait(store->recentTasks()))
        byDraft.emplace(r.draftID, r);
    ASSERT_EQ(byDraft.size(), 2u);
    const HandoffReceipt& readyReceipt = byDraft.at(ready.id);
    EXPECT_EQ(readyReceipt.outcome, HandoffHistoryOutcome::unconfirmed);
    EXPECT_EQ(readyReceipt.conversationTitle, "check the chat");
    EXPECT_EQ(readyReceipt.text, "check the chat");
    EXPECT_EQ(readyReceipt.detail, "Interrupted before completion.");
    EXPECT_EQ(readyReceipt.deliveredAt, Date(4000));
    const HandoffReceipt& unsentReceipt = byDraft.at(unsent.id);
    EXPECT_EQ(unsentReceipt.outcome, HandoffHistoryOutcome::failed);
    EXPECT_EQ(unsentReceipt.conversationTitle, "Task interrupted");
    EXPECT_EQ(unsentReceipt.detail, "Interrupted before completion.");
}

TEST_F(HandoffDraftStoreTest, FilesArePlainJSONWithNumericDates) {
    HandoffDraft d = draft();
    wait(store->save(d));
    const std::string written = vell::files::readWholeFile(folderOf(d) / "draft.json");
    EXPECT_EQ(written.find('\n'), std::string::npos);
    const std::string key = "\"createdAt\":";
    const std::size_t value = written.find(key) + key.size();
    ASSERT_NE(value, std::string::npos + key.size()) << written;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(written[value]))) << written;

    // A date written as text makes the file unreadable.
    std::string iso = written;
    iso.replace(value, iso.find_first_of(",}", value) - value, "\"2001-01-01T00:16:40Z\"");
    files::writeAtomically(folderOf(d) / "draft.json", iso);
    store = makeStore();
    EXPECT_TRUE(wait(store->load()).empty());
    EXPECT_EQ(store->unreadableDrafts(), 1);
}

} // namespace
} // namespace vell::storage
