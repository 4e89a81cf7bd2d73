#include "VellMac/TextDelivery/PasteboardTransaction.hpp"

#include "VellPlatform/testing/Clipboard/FakeClipboard.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vell {
namespace {

using platform::ClipboardItem;
using platform::testing::FakeClipboard;

const ClipboardItem userItem{{{platform::plainTextType, "theirs"}, {"image/png", "\x89PNG"}}};

TEST(PasteboardTransaction, SnapshotsOnlyWhatCanBeReadBackWhole) {
    struct Case {
        std::string name;
        std::vector<ClipboardItem> contents;
        bool keepsChanging;
        bool made;
    };
    const Case cases[] = {
        {"two items", {userItem, ClipboardItem{{{"text/html", "<b>x</b>"}}}}, false, true},
        {"empty clipboard", {}, false, true},
        {"an item without representations", {ClipboardItem{}}, false, false},
        {"changing during every attempt", {userItem}, true, false},
    };
    for (const Case& c : cases) {
        FakeClipboard clipboard;
        clipboard.contents = c.contents;
        if (c.keepsChanging) {
            clipboard.beforeCall = [&clipboard](const std::string& call) {
                if (call == "items") {
                    ++clipboard.count;
                }
            };
        }
        auto transaction = PasteboardTransaction::make(clipboard);
        EXPECT_EQ(transaction != nullptr, c.made) << c.name;
        if (transaction) {
            ASSERT_TRUE(transaction->stage("dictated")) << c.name;
            EXPECT_FALSE(transaction->stage("again")) << c.name;
            EXPECT_EQ(transaction->restoreIfOwned(), PasteboardRestorationResult::restored)
                << c.name;
            EXPECT_EQ(clipboard.contents, c.contents) << c.name;
        }
    }
}

TEST(PasteboardTransaction, StagedItemCarriesTheMarkersAndTheToken) {
    FakeClipboard clipboard;
    clipboard.contents = {userItem};
    auto transaction = PasteboardTransaction::make(clipboard);
    ASSERT_TRUE(transaction->stage("dictated"));
    EXPECT_TRUE(transaction->ownsStagedContents());
    EXPECT_EQ(clipboard.text(), "dictated");
    EXPECT_EQ(clipboard.data(PasteboardTransaction::concealedType), "secret");
    EXPECT_EQ(clipboard.data(PasteboardTransaction::ownershipType), transaction->ownershipToken());
    // The staged item is offered on this machine only.
    EXPECT_NE(
        std::find(clipboard.events.begin(), clipboard.events.end(), "prepareForNewContents local"),
        clipboard.events.end());
}

TEST(PasteboardTransaction, EndsOfABorrowedClipboard) {
    struct Case {
        std::string name;
        std::function<void(FakeClipboard&)> afterStaging;
        bool promote;
        std::optional<std::string> recoveryText;
        int result; // restored/promoted 0, notOwned 1, failed 2
        std::vector<ClipboardItem> contents;
    };
    const ClipboardItem recovery{{{platform::plainTextType, "recovery"}}};
    const ClipboardItem stagedBytes{{{platform::plainTextType, "dictated"}}};
    const ClipboardItem userCopy{{{platform::plainTextType, "new copy"}}};
    const auto userCopies = [](FakeClipboard& c) { c.writeFromOutside("new copy"); };
    const auto writesFail = [](FakeClipboard& c) { c.failWrites = true; };
    const auto firstWriteFails = [](FakeClipboard& c) { c.failNextWrites = 1; };
    const Case cases[] = {
        {"restored", [](FakeClipboard&) {}, false, {}, 0, {userItem}},
        {"user copied meanwhile: theirs stays", userCopies, false, {}, 1, {userCopy}},
        {"restore write fails", writesFail, false, {}, 2, {}},
        {"promoted with recovery text", [](FakeClipboard&) {}, true, "recovery", 0, {recovery}},
        {"promoted without: the staged bytes, no markers",
         [](FakeClipboard&) {},
         true,
         {},
         0,
         {stagedBytes}},
        {"promotion retried once", firstWriteFails, true, "recovery", 0, {recovery}},
        {"promotion fails twice", writesFail, true, "recovery", 2, {}},
        {"user copied before promotion", userCopies, true, "recovery", 1, {userCopy}},
    };
    for (const Case& c : cases) {
        FakeClipboard clipboard;
        clipboard.contents = {userItem};
        auto transaction = PasteboardTransaction::make(clipboard);
        ASSERT_TRUE(transaction->stage("dictated")) << c.name;
        c.afterStaging(clipboard);
        const int result =
            c.promote ? static_cast<int>(transaction->promoteToRecoveryCopyIfOwned(c.recoveryText))
                      : static_cast<int>(transaction->restoreIfOwned());
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(clipboard.contents, c.contents) << c.name;
    }
}

TEST(PasteboardTransaction, DroppedWhileStagedGivesTheUsersContentsBack) {
    FakeClipboard clipboard;
    clipboard.contents = {userItem};
    {
        auto transaction = PasteboardTransaction::make(clipboard);
        ASSERT_TRUE(transaction->stage("dictated"));
    }
    EXPECT_EQ(clipboard.contents, std::vector<ClipboardItem>{userItem});
}

} // namespace
} // namespace vell
