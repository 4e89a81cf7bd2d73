#include "VellStorage/Handoff/HandoffDraftStore.hpp"

#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Handoff/HandoffError.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellStorage/NoteFiles/FileOperations.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <system_error>

namespace vell::storage {

namespace fs = std::filesystem;

namespace {

constexpr fs::perms privateFolder = fs::perms::owner_all;
constexpr fs::perms privateFile = fs::perms::owner_read | fs::perms::owner_write;

constexpr std::array<std::uint8_t, 8> pngSignature = {137, 80, 78, 71, 13, 10, 26, 10};

constexpr std::string_view captureRejected = "The capture could not be saved. Try capturing again.";
constexpr std::string_view captureChanged =
    "A saved capture is missing or changed. Remove it or capture it again.";
constexpr std::string_view receiptNeedsRecovery =
    "A saved receipt needs recovery. Its files were kept.";
constexpr std::string_view taskNeedsRecovery = "A saved task needs recovery. Its files were kept.";
constexpr std::string_view closedDuringDelivery =
    "Vell One closed during delivery. Check the destination before trying again.";
constexpr std::string_view interrupted = "Interrupted before completion.";
constexpr std::string_view interruptedTitle = "Task interrupted";

// Files of this store: compact JSON, dates only as numbers of seconds since 2001.
JSONDecodingOptions plainDecoder() {
    return JSONDecodingOptions{.dates = JSONDateDecoding::secondsSinceReferenceDate};
}

template <class T> T readRecord(const fs::path& file) {
    return decodeJSON<T>(vell::files::readWholeFile(file), plainDecoder());
}

template <class T> void writeRecord(const fs::path& file, const T& record) {
    files::writeAtomically(file, encodeJSON(record, JSONEncodingOptions{}), privateFile);
}

void createPrivateDirectory(const fs::path& folder) {
    files::createDirectories(folder, privateFolder);
}

// Removes `path` with everything in it when anything stands there (a link is removed, not
// followed); throws the file system's error.
void removeEntry(const fs::path& path) {
    if (files::entryExists(path))
        fs::remove_all(path);
}

// The names in `folder` whose extension is exactly ".<extension>" (letter case counts).
std::vector<fs::path> entriesWithExtension(const fs::path& folder, std::string_view extension) {
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension().string() == "." + std::string(extension)) {
            entries.push_back(entry.path());
        }
    }
    return entries;
}

// One revision more; the largest revision has no successor, and the draft is left alone.
std::int64_t nextRevision(std::int64_t revision, std::string_view failure) {
    if (revision == std::numeric_limits<std::int64_t>::max())
        throw HandoffError(std::string(failure));
    return revision + 1;
}

bool startsWithPNGSignature(const Bytes& png) {
    return png.size() >= pngSignature.size() &&
           std::equal(pngSignature.begin(), pngSignature.end(), png.begin());
}

} // namespace

HandoffDraftStore::HandoffDraftStore(fs::path root, Environment environment)
    : executor_(environment.target != nullptr ? *environment.target : blockingWorkPool()),
      root_(std::move(root)), now_(std::move(environment.now)) {}

fs::path HandoffDraftStore::draftsFolder() const {
    return root_ / "Drafts";
}
fs::path HandoffDraftStore::receiptsFolder() const {
    return root_ / "Receipts";
}
fs::path HandoffDraftStore::draftFolder(const UUID& id) const {
    return draftsFolder() / id.uuidString();
}

fs::path HandoffDraftStore::imagePath(const UUID& draftID, const UUID& captureID) const {
    return draftFolder(draftID) / (captureID.uuidString() + ".png");
}

fs::path HandoffDraftStore::receiptPath(const UUID& draftID) const {
    return receiptsFolder() / (draftID.uuidString() + ".json");
}

URL HandoffDraftStore::imageURL(const UUID& draftID, const UUID& captureID) const {
    return URL::fileURL(imagePath(draftID, captureID).string());
}

// ---- Drafts ----

std::vector<HandoffDraft> HandoffDraftStore::loadDrafts() {
    unreadableDrafts_ = 0;
    if (!fs::exists(draftsFolder())) {
        return {};
    }
    // Listed in full first: loading removes finished drafts' folders.
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(draftsFolder())) {
        entries.push_back(entry.path());
    }
    std::vector<HandoffDraft> drafts;
    for (const fs::path& entry : entries) {
        const std::optional<UUID> id = UUID::parse(entry.filename().string());
        if (!id) {
            continue;
        }
        try {
            if (std::optional<HandoffDraft> draft = loadEntry(*id, entry)) {
                drafts.push_back(std::move(*draft));
            }
        } catch (const std::exception&) {
            ++unreadableDrafts_; // its files stay for recovery
        }
    }
    std::stable_sort(
        drafts.begin(), drafts.end(),
        [](const HandoffDraft& a, const HandoffDraft& b) { return a.updatedAt > b.updatedAt; });
    return drafts;
}

std::optional<HandoffDraft> HandoffDraftStore::loadEntry(const UUID& id, const fs::path& folder) {
    if (fs::exists(receiptPath(id))) {
        const auto receipt = readRecord<HandoffReceipt>(receiptPath(id));
        if (receipt.draftID != id) {
            throw HandoffError(std::string(receiptNeedsRecovery));
        }
        removeDraft(id); // finished, but its folder outlived the receipt
        return std::nullopt;
    }
    const fs::path file = folder / "draft.json";
    if (!fs::exists(file)) {
        return std::nullopt;
    }
    auto draft = readRecord<HandoffDraft>(file);
    if (draft.id != id) {
        throw HandoffError(std::string(taskNeedsRecovery));
    }
    revisions_[id] = draft.revision;
    if (draft.deliveryStatus == HandoffDeliveryStatus::dispatching) {
        draft.deliveryStatus = HandoffDeliveryStatus::unconfirmed;
        draft.deliveryDetail = std::string(closedDuringDelivery);
        draft.revision = nextRevision(draft.revision, taskNeedsRecovery);
        draft.updatedAt = now_();
        saveDraft(draft);
    }
    return draft;
}

void HandoffDraftStore::saveDraft(const HandoffDraft& draft) {
    if (deletedIDs_.contains(draft.id)) {
        return;
    }
    const auto last = revisions_.find(draft.id);
    if (draft.revision < (last == revisions_.end() ? -1 : last->second)) {
        return;
    }
    const fs::path folder = draftFolder(draft.id);
    createPrivateDirectory(folder);
    writeRecord(folder / "draft.json", draft);
    revisions_[draft.id] = draft.revision;

    std::set<std::string> named;
    for (const HandoffCapture& capture : draft.captures) {
        named.insert(capture.id.uuidString() + ".png");
    }
    for (const fs::path& image : entriesWithExtension(folder, "png")) {
        if (!named.contains(image.filename().string()))
            fs::remove_all(image);
    }
}

void HandoffDraftStore::removeDraft(const UUID& id) {
    removeEntry(draftFolder(id));
    deletedIDs_.insert(id);
    revisions_.erase(id);
}

Task<std::vector<HandoffDraft>> HandoffDraftStore::load() {
    co_await resumeOn(executor_);
    co_return loadDrafts();
}

Task<void> HandoffDraftStore::save(HandoffDraft draft) {
    co_await resumeOn(executor_);
    saveDraft(draft);
}

Task<HandoffDraft> HandoffDraftStore::appendCapture(HandoffCapture capture, Bytes png,
                                                    HandoffDraft draft) {
    co_await resumeOn(executor_);
    const bool acceptable = !deletedIDs_.contains(draft.id) &&
                            capture.byteCount == static_cast<std::int64_t>(png.size()) &&
                            capture.pixelWidth > 0 && capture.pixelHeight > 0 &&
                            startsWithPNGSignature(png);
    if (!acceptable) {
        throw HandoffError(std::string(captureRejected));
    }
    HandoffDraft updated = draft;
    updated.captures.push_back(capture);
    updated.revision = nextRevision(draft.revision, captureRejected);
    updated.updatedAt = now_();

    createPrivateDirectory(draftFolder(draft.id));
    files::writeAtomically(imagePath(draft.id, capture.id),
                           std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                           privateFile);
    // When the save passes over a stale draft the image stays until a later save of the
    // draft finds that no capture names it.
    saveDraft(updated);
    co_return updated;
}

Task<HandoffPayload> HandoffDraftStore::payload(HandoffDraft draft) {
    co_await resumeOn(executor_);
    std::vector<URL> images;
    for (const HandoffCapture& capture : draft.captures) {
        const fs::path image = imagePath(draft.id, capture.id);
        struct stat status {};
        if (::lstat(image.c_str(), &status) != 0) {
            throw fs::filesystem_error("cannot read file attributes", image,
                                       std::error_code(errno, std::generic_category()));
        }
        if (!S_ISREG(status.st_mode) || status.st_size != capture.byteCount) {
            throw HandoffError(std::string(captureChanged));
        }
        images.push_back(URL::fileURL(image.string()));
    }
    co_return HandoffPayload(draft, std::move(images));
}

Task<void> HandoffDraftStore::deleteDraft(UUID id) {
    co_await resumeOn(executor_);
    removeDraft(id);
}

// ---- Receipts ----

void HandoffDraftStore::completeTask(const HandoffReceipt& receipt) {
    createPrivateDirectory(receiptsFolder());
    writeRecord(receiptPath(receipt.draftID), receipt);
    removeDraft(receipt.draftID);

    std::set<std::string> kept;
    for (const HandoffReceipt& listed : receipts(receiptPath(receipt.draftID))) {
        kept.insert(listed.draftID.uuidString() + ".json");
    }
    for (const fs::path& file : entriesWithExtension(receiptsFolder(), "json")) {
        if (!kept.contains(file.filename().string()))
            fs::remove_all(file);
    }
}

std::vector<HandoffReceipt> HandoffDraftStore::receipts(const fs::path& newest) const {
    if (!fs::exists(receiptsFolder())) {
        return {};
    }
    struct Listed {
        fs::path file;
        fs::file_time_type modified;
    };
    std::vector<Listed> listed;
    for (const fs::path& file : entriesWithExtension(receiptsFolder(), "json")) {
        std::error_code error;
        fs::file_time_type modified = fs::last_write_time(file, error);
        listed.push_back({file, error ? fs::file_time_type::min() : modified});
    }
    // File times are only as fine as the kernel's clock tick, so a receipt written just now
    // may share its time with older ones; it is the latest change all the same.
    std::stable_sort(listed.begin(), listed.end(), [&](const Listed& a, const Listed& b) {
        const bool aNewest = a.file == newest;
        const bool bNewest = b.file == newest;
        if (aNewest != bNewest)
            return aNewest;
        return a.modified > b.modified;
    });
    if (listed.size() > maximumReceipts)
        listed.resize(maximumReceipts);

    std::vector<HandoffReceipt> found;
    for (const Listed& entry : listed) {
        try {
            auto receipt = readRecord<HandoffReceipt>(entry.file);
            const std::optional<UUID> named = UUID::parse(entry.file.stem().string());
            if (named && *named == receipt.draftID)
                found.push_back(std::move(receipt));
        } catch (const std::exception&) {
            // unreadable: passed over here, removed by the next completion
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const HandoffReceipt& a, const HandoffReceipt& b) {
                         return a.deliveredAt > b.deliveredAt;
                     });
    return found;
}

Task<void> HandoffDraftStore::complete(HandoffReceipt receipt) {
    co_await resumeOn(executor_);
    completeTask(receipt);
}

Task<std::vector<HandoffReceipt>> HandoffDraftStore::recentTasks() {
    co_await resumeOn(executor_);
    std::vector<HandoffReceipt> all = receipts({});
    if (all.size() > maximumRecentTasks)
        all.resize(maximumRecentTasks);
    co_return all;
}

Task<std::vector<HandoffConversation>> HandoffDraftStore::conversations() {
    co_await resumeOn(executor_);
    std::vector<HandoffConversation> found;
    for (const HandoffReceipt& receipt : receipts({})) {
        if (receipt.resolvedOutcome() != HandoffHistoryOutcome::sent || !receipt.targetURL) {
            continue;
        }
        const std::string title =
            receipt.conversationTitle.value_or(std::string(untitledConversation));
        std::optional<HandoffConversation> conversation =
            HandoffConversation::make(receipt.destination, *receipt.targetURL, title);
        if (!conversation) {
            continue;
        }
        const bool listed =
            std::any_of(found.begin(), found.end(), [&](const HandoffConversation& c) {
                return c.destination == conversation->destination &&
                       c.url.absoluteString() == conversation->url.absoluteString();
            });
        if (listed) {
            continue;
        }
        found.push_back(std::move(*conversation));
        if (found.size() == maximumConversations) {
            break;
        }
    }
    co_return found;
}

Task<void> HandoffDraftStore::retireInterruptedTasks() {
    co_await resumeOn(executor_);
    for (const HandoffDraft& draft : loadDrafts()) {
        const HandoffHistoryOutcome outcome = requiresCheckingDestination(draft.deliveryStatus)
                                                  ? HandoffHistoryOutcome::unconfirmed
                                                  : HandoffHistoryOutcome::failed;
        const std::string title = draft.text.empty() ? std::string(interruptedTitle) : draft.text;
        const HandoffReceipt receipt(draft.id, draft.destination, std::nullopt, title, draft.text,
                                     outcome, std::string(interrupted), now_());
        completeTask(receipt);
    }
    removeEntry(draftsFolder());
    unreadableDrafts_ = 0;
}

} // namespace vell::storage
