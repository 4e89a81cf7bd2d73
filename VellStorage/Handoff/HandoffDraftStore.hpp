#pragma once

// Keeps the tasks the user prepares for agent applications (hand-off drafts with their screen
// captures) and the receipts of finished tasks, as files under one root folder:
//
//   Drafts/<draft id>/draft.json          the draft
//   Drafts/<draft id>/<capture id>.png    one image per capture
//   Receipts/<draft id>.json              one receipt per finished task, the newest 100 kept
//
// Folders are created 0700 and files 0600 from the first byte: captures show the user's
// screen, so no other user may ever read them, not even while a file is being written.
// Identifiers in names are upper-case UUID text. The JSON is plain (dates only as numbers of
// seconds since 2001), unlike the database payloads.
//
// A draft that has a receipt is finished: its folder goes when the receipt is written, or at
// the next `load`. A draft found "dispatching" by `load` (the application ended during a
// delivery) becomes "unconfirmed". Within one store object a draft is never written with a
// lower revision than the last one written or read, and a deleted draft is never written again.
//
// Threading: an actor. Every operation runs on its serial executor from start to end with no
// waiting point inside, so operations of one store never interleave; file access is
// synchronous there. Separate stores on one root share nothing in memory.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/Bytes.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Handoff/HandoffConversation.hpp"
#include "VellCore/Handoff/HandoffDelivery.hpp"
#include "VellCore/Handoff/HandoffDraft.hpp"
#include "VellCore/Protocols/Actor.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vell::storage {

struct HandoffDraftStoreEnvironment {
    // Where the actor's serial executor runs its jobs; the blocking-work pool when null.
    Executor* target = nullptr;
    // The wall clock that stamps changes and receipts.
    std::function<Date()> now = &Date::now;
};

class HandoffDraftStore : public virtual Actor {
public:
    using Environment = HandoffDraftStoreEnvironment;

    // At most this many receipts stay after each completion, and are read.
    static constexpr std::size_t maximumReceipts = 100;
    static constexpr std::size_t maximumRecentTasks = 20;
    static constexpr std::size_t maximumConversations = 10;
    // The title of a recent conversation whose receipt has none.
    static constexpr std::string_view untitledConversation = "Untitled conversation";

    // Touches no file: folders are made on first use.
    explicit HandoffDraftStore(std::filesystem::path root, Environment environment = {});
    HandoffDraftStore(const HandoffDraftStore&) = delete;
    HandoffDraftStore& operator=(const HandoffDraftStore&) = delete;

    Executor& executor() override { return executor_; }

    // Any thread.
    const std::filesystem::path& root() const { return root_; }
    // How many draft folders the last `load` could not read (0 after `retireInterruptedTasks`).
    // Any thread.
    std::int64_t unreadableDrafts() const { return unreadableDrafts_.load(); }
    // The image file of one capture; no file access. Any thread.
    URL imageURL(const UUID& draftID, const UUID& captureID) const;

    // Every readable draft, latest change first. Finished drafts are removed, interrupted
    // deliveries recovered; a folder that cannot be read is counted and left as it is. Throws
    // only when the drafts folder cannot be listed.
    Task<std::vector<HandoffDraft>> load();
    // Writes the draft unless it was deleted or an earlier revision than the last one written
    // or read; removes the images no capture names.
    Task<void> save(HandoffDraft draft);
    // Stores the PNG of a new capture and saves the draft with it added (one revision more).
    // A capture that does not match its bytes throws "The capture could not be saved. Try
    // capturing again." and writes nothing.
    Task<HandoffDraft> appendCapture(HandoffCapture capture, Bytes png, HandoffDraft draft);
    // What a delivery needs, after checking that every capture's image is still in place.
    Task<HandoffPayload> payload(HandoffDraft draft);
    // Removes the draft's folder; the draft is never written by this store again.
    Task<void> deleteDraft(UUID id);
    // Stores the receipt, removes its draft and keeps the newest receipts.
    Task<void> complete(HandoffReceipt receipt);
    // The 20 latest receipts, latest delivery first.
    Task<std::vector<HandoffReceipt>> recentTasks();
    // Up to 10 distinct conversations of sent tasks, latest first.
    Task<std::vector<HandoffConversation>> conversations();
    // Ends every draft with a receipt (unconfirmed where the task may have arrived, failed
    // otherwise) and removes the drafts folder, unreadable folders included.
    Task<void> retireInterruptedTasks();

private:
    std::filesystem::path draftsFolder() const;
    std::filesystem::path receiptsFolder() const;
    std::filesystem::path draftFolder(const UUID& id) const;
    std::filesystem::path imagePath(const UUID& draftID, const UUID& captureID) const;
    std::filesystem::path receiptPath(const UUID& draftID) const;

    std::vector<HandoffDraft> loadDrafts();
    std::optional<HandoffDraft> loadEntry(const UUID& id, const std::filesystem::path& folder);
    void saveDraft(const HandoffDraft& draft);
    void removeDraft(const UUID& id);
    void completeTask(const HandoffReceipt& receipt);
    // The newest receipts by file time (`newest`, when given, counted as the newest of all),
    // latest delivery first; files that cannot be read or do not match their name are passed
    // over.
    std::vector<HandoffReceipt> receipts(const std::filesystem::path& newest) const;

    SerialExecutor executor_;
    std::filesystem::path root_;
    std::function<Date()> now_;
    std::map<UUID, std::int64_t> revisions_;
    std::set<UUID> deletedIDs_;
    std::atomic<std::int64_t> unreadableDrafts_{0};
};

} // namespace vell::storage
