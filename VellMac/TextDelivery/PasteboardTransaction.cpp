#include "VellMac/TextDelivery/PasteboardTransaction.hpp"

#include "VellCore/Foundation/UUID.hpp"

#include <utility>

namespace vell {

std::optional<PasteboardSnapshot> PasteboardSnapshot::capture(platform::Clipboard& clipboard) {
    const auto items = clipboard.items();
    if (!items) {
        const auto types = clipboard.types();
        if (!types || types->empty()) {
            return PasteboardSnapshot{};
        }
        return std::nullopt;
    }
    PasteboardSnapshot snapshot;
    for (const platform::ClipboardItem& item : *items) {
        if (item.representations.empty()) {
            return std::nullopt;
        }
        snapshot.items.push_back(item);
    }
    return snapshot;
}

std::optional<std::vector<platform::ClipboardItem>> PasteboardSnapshot::materializedItems() const {
    for (const platform::ClipboardItem& item : items) {
        if (item.representations.empty()) {
            return std::nullopt;
        }
    }
    return items;
}

namespace {

struct StableSnapshot {
    PasteboardSnapshot snapshot;
    long changeCount = 0;
};

std::optional<StableSnapshot> captureStableSnapshot(platform::Clipboard& clipboard) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const long before = clipboard.changeCount();
        auto snapshot = PasteboardSnapshot::capture(clipboard);
        if (!snapshot) {
            return std::nullopt;
        }
        if (clipboard.changeCount() == before) {
            return StableSnapshot{std::move(*snapshot), before};
        }
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<PasteboardTransaction> PasteboardTransaction::make(platform::Clipboard& clipboard) {
    auto stable = captureStableSnapshot(clipboard);
    if (!stable) {
        return nullptr;
    }
    auto items = stable->snapshot.materializedItems();
    if (!items) {
        return nullptr;
    }
    return std::unique_ptr<PasteboardTransaction>(
        new PasteboardTransaction(clipboard, std::move(*items), stable->changeCount));
}

PasteboardTransaction::PasteboardTransaction(platform::Clipboard& clipboard,
                                             std::vector<platform::ClipboardItem> restorationItems,
                                             long snapshotChangeCount)
    : pasteboard_(clipboard), restorationItems_(std::move(restorationItems)),
      snapshotChangeCount_(snapshotChangeCount), ownershipToken_(UUID::random().uuidString()) {}

PasteboardTransaction::~PasteboardTransaction() {
    if (stagedChangeCount_) {
        restoreIfOwned();
    }
}

bool PasteboardTransaction::stillOurs() {
    if (!stagedChangeCount_ || pasteboard_.changeCount() != *stagedChangeCount_) {
        return false;
    }
    if (pasteboard_.data(ownershipType) != ownershipToken_) {
        return false;
    }
    return pasteboard_.changeCount() == *stagedChangeCount_;
}

bool PasteboardTransaction::stage(const std::string& text) {
    if (stagedChangeCount_ || pasteboard_.changeCount() != snapshotChangeCount_) {
        return false;
    }
    platform::ClipboardItem item{{
        {platform::plainTextType, text},
        {concealedType, concealedValue},
        {sourceType, sourceValue},
        {ownershipType, ownershipToken_},
    }};
    const std::string stagedData = text;
    const auto prepared = pasteboard_.prepareForNewContents(true, snapshotChangeCount_);
    if (!prepared || pasteboard_.changeCount() != *prepared) {
        return false;
    }
    const long c = *prepared;
    const bool written = pasteboard_.write({item}, c);
    if (written && pasteboard_.changeCount() == c &&
        pasteboard_.data(ownershipType) == ownershipToken_ &&
        pasteboard_.string(platform::plainTextType) == text && pasteboard_.changeCount() == c) {
        stagedChangeCount_ = c;
        stagedTextData_ = stagedData;
        return true;
    }
    if (pasteboard_.changeCount() != c) {
        return false;
    }
    // Ours still, but not as staged: give the user's contents back before anyone reads them.
    const auto rollback = pasteboard_.prepareForNewContents(false, c);
    if (rollback && *rollback == pasteboard_.changeCount() && !restorationItems_.empty()) {
        pasteboard_.write(restorationItems_, *rollback);
    }
    return false;
}

bool PasteboardTransaction::ownsStagedContents() {
    return stillOurs();
}

PasteboardRestorationResult PasteboardTransaction::restoreIfOwned() {
    if (!stillOurs()) {
        return PasteboardRestorationResult::notOwned;
    }
    const auto prepared = pasteboard_.prepareForNewContents(false, *stagedChangeCount_);
    stagedChangeCount_.reset();
    stagedTextData_.reset();
    if (!prepared || pasteboard_.changeCount() != *prepared) {
        return PasteboardRestorationResult::notOwned;
    }
    const long c = *prepared;
    if (!restorationItems_.empty() && !pasteboard_.write(restorationItems_, c)) {
        return pasteboard_.changeCount() == c ? PasteboardRestorationResult::failed
                                              : PasteboardRestorationResult::notOwned;
    }
    return pasteboard_.changeCount() == c ? PasteboardRestorationResult::restored
                                          : PasteboardRestorationResult::notOwned;
}

PasteboardRecoveryPromotionResult PasteboardTransaction::promoteToRecoveryCopyIfOwned(
    const std::optional<std::string>& recoveryText) {
    if (!stagedChangeCount_ || !stagedTextData_) {
        return PasteboardRecoveryPromotionResult::notOwned;
    }
    const platform::ClipboardItem item{
        {{platform::plainTextType, recoveryText ? *recoveryText : *stagedTextData_}}};
    if (!stillOurs()) {
        return PasteboardRecoveryPromotionResult::notOwned;
    }
    const auto prepared = pasteboard_.prepareForNewContents(false, *stagedChangeCount_);
    stagedChangeCount_.reset();
    stagedTextData_.reset();
    if (!prepared || pasteboard_.changeCount() != *prepared) {
        return PasteboardRecoveryPromotionResult::notOwned;
    }
    const long c = *prepared;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (pasteboard_.write({item}, c)) {
            return pasteboard_.changeCount() == c ? PasteboardRecoveryPromotionResult::promoted
                                                  : PasteboardRecoveryPromotionResult::notOwned;
        }
        if (pasteboard_.changeCount() != c) {
            return PasteboardRecoveryPromotionResult::notOwned;
        }
    }
    return PasteboardRecoveryPromotionResult::failed;
}

} // namespace vell
