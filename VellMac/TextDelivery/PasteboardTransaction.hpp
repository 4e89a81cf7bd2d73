#pragma once

// Borrowing the user's clipboard for one paste: a complete snapshot of it, the text staged as
// an item of ours (marked so clipboard managers keep it out of their history, and carrying a
// token only this transaction knows), and at the end the snapshot put back or a plain copy of
// the text left for the user. A clipboard that anybody else wrote in between is never
// overwritten: the change count and the token prove ownership before every write.

#include "VellPlatform/Clipboard/Clipboard.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell {

struct PasteboardSnapshot {
    std::vector<platform::ClipboardItem> items;

    // Absent when an item's representation cannot be read, or an item has none.
    static std::optional<PasteboardSnapshot> capture(platform::Clipboard& clipboard);
    // The items to write back; absent when one of them cannot be rebuilt.
    std::optional<std::vector<platform::ClipboardItem>> materializedItems() const;
};

enum class PasteboardRestorationResult { restored, notOwned, failed };
enum class PasteboardRecoveryPromotionResult { promoted, notOwned, failed };

class PasteboardTransaction {
public:
    // The marker types of the staged item.
    static constexpr const char* concealedType = "x-kde-passwordManagerHint";
    static constexpr const char* concealedValue = "secret";
    static constexpr const char* sourceType = "application/x-vell-source";
    static constexpr const char* sourceValue = "com.korvane.vell";
    static constexpr const char* ownershipType = "application/x-vell-pasteboard-owner";

    // Absent when no stable snapshot can be taken (the clipboard kept changing, or could not be
    // read) or it cannot be rebuilt.
    static std::unique_ptr<PasteboardTransaction> make(platform::Clipboard& clipboard);
    // A transaction dropped while its item is still on the clipboard gives the user's contents
    // back, so no road out of a delivery leaves the staged text behind.
    ~PasteboardTransaction();
    PasteboardTransaction(const PasteboardTransaction&) = delete;
    PasteboardTransaction& operator=(const PasteboardTransaction&) = delete;

    // True when the text is now on the clipboard as this transaction's item. At most once.
    bool stage(const std::string& text);
    bool ownsStagedContents();
    PasteboardRestorationResult restoreIfOwned();
    PasteboardRecoveryPromotionResult
    promoteToRecoveryCopyIfOwned(const std::optional<std::string>& recoveryText);

    const std::string& ownershipToken() const { return ownershipToken_; }

private:
    PasteboardTransaction(platform::Clipboard& clipboard,
                          std::vector<platform::ClipboardItem> restorationItems,
                          long snapshotChangeCount);
    bool stillOurs();

    platform::Clipboard& pasteboard_;
    std::vector<platform::ClipboardItem> restorationItems_;
    long snapshotChangeCount_;
    std::string ownershipToken_;
    std::optional<long> stagedChangeCount_;
    std::optional<std::string> stagedTextData_;
};

} // namespace vell
