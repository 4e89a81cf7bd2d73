// The Dictionary and Snippets pages over the fake model, driven with QTest: search, the sheets
// with their validation and store results, removal, the banner; screenshots in both schemes.

#include "VellMac/Dictation/DictionaryPage.hpp"
#include "VellMac/Dictation/SnippetsPage.hpp"
#include "VellMac/Dictation/tests/DictationTestSupport.hpp"

#include "VellDesign/Widgets/CollapsibleSearchField.hpp"

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace vell {
namespace {

[[maybe_unused]] const auto* const widgetEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::WidgetApplicationEnvironment);

using testing::buttonNamed;
using testing::DictationScreensFixture;
using testing::environmentFor;
using testing::saveScreenshot;
using testing::showsAccessibleName;

DictionaryTerm term(std::string canonical) {
    return DictionaryTerm{UUID::random(), std::move(canonical), Date(800000000), Date(800000000)};
}

class DictionaryPageTest : public DictationScreensFixture {};

TEST_F(DictionaryPageTest, ListsTermsAlphabeticallyAndFiltersBySearch) {
    model.terms = {term("cherry"), term("Banana"), term("apple")};
    DictionaryPage page(model, {});
    ASSERT_EQ(page.termRows().size(), 3u);
    EXPECT_EQ(page.termRows()[0]->findChild<QAbstractButton*>()->accessibleName(), "Edit apple");
    QTest::keyClicks(page.searchField(), "AN");
    ASSERT_EQ(page.termRows().size(), 1u);
    EXPECT_EQ(page.termRows()[0]->findChild<QAbstractButton*>()->accessibleName(), "Edit Banana");
}

TEST_F(DictionaryPageTest, AddingWaitsForTheStoreAndKeepsTheSpellingWhenItFails) {
    model.terms = {term("iPhone")};
    DictionaryPage page(model, {});
    page.show();
    QTest::keyClicks(page.searchField(), "zzz");
    QTest::mouseClick(page.addButton(), Qt::LeftButton);
    DictionaryTermSheet* sheet = page.sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Add Term");
    EXPECT_TRUE(sheet->field()->text().isEmpty());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());

    QTest::keyClicks(sheet->field(), "IPHONE");
    EXPECT_TRUE(sheet->noticeIsVisible());
    EXPECT_EQ(sheet->noticeText(), "“iPhone” is already in your Dictionary.");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    QTest::keyClick(sheet->field(), Qt::Key_Backspace);
    EXPECT_FALSE(sheet->noticeIsVisible());
    QTest::keyClicks(sheet->field(), "X ");
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_EQ(model.calls, std::vector<std::string>{"addTerm:IPHONX"});
    EXPECT_EQ(page.sheet(), sheet) << "the sheet stays until the store answers";
    EXPECT_FALSE(sheet->saveButton()->isEnabled());

    model.finishWrite("The database is locked.");
    ASSERT_EQ(page.sheet(), sheet);
    EXPECT_EQ(sheet->field()->text(), "IPHONX ");
    EXPECT_EQ(sheet->noticeText(), "The database is locked.");
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    QTest::keyClick(sheet->field(), Qt::Key_Backspace);
    EXPECT_FALSE(sheet->noticeIsVisible());

    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    model.finishWrite();
    EXPECT_EQ(page.sheet(), nullptr);
    EXPECT_EQ(page.searchField()->text(), "zzz");
}

TEST_F(DictionaryPageTest, EditingExcludesTheTermItselfAndEscapeCancels) {
    const DictionaryTerm iphone = term("iphone");
    model.terms = {iphone, term("Café")};
    DictionaryPage page(model, {});
    page.show();
    page.termRows()[1]->findChild<QAbstractButton*>()->click();
    DictionaryTermSheet* sheet = page.sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Edit Term");
    EXPECT_EQ(sheet->saveButton()->text(), "Save");
    EXPECT_EQ(sheet->field()->text(), "iphone");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    sheet->field()->selectAll();
    QTest::keyClicks(sheet->field(), "iPhone");
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(page.sheet(), nullptr);
    EXPECT_TRUE(model.calls.empty());
}

TEST_F(DictionaryPageTest, RemovalAsksFirstAndTheMessageShowsFailures) {
    model.terms = {term("Vell")};
    DictionaryPage page(model, {});
    page.show();
    page.requestRemoval(model.terms[0]);
    QMessageBox* dialog = page.removalConfirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), "Remove “Vell”?");
    buttonNamed(dialog, "Cancel")->click();
    EXPECT_TRUE(model.calls.empty());
    EXPECT_EQ(page.removalConfirmation(), nullptr);

    page.requestRemoval(model.terms[0]);
    buttonNamed(page.removalConfirmation(), "Remove Term")->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"deleteTerm:Vell"});

    model.termMessage = "Dictionary delete failed: disk I/O error";
    model.changed();
    testing::settle();
    EXPECT_TRUE(showsAccessibleName(&page, "Dictionary delete failed: disk I/O error"));
    model.termMessage.clear();
    model.changed();
    testing::settle();
    EXPECT_FALSE(showsAccessibleName(&page, "Dictionary delete failed: disk I/O error"));
}

TEST_F(DictionaryPageTest, Screenshots) {
    model.terms = {term("Vell One"), term("Nadia"), term("PostgreSQL")};
    model.termMessage = "Dictionary load failed: The database is locked.";
    for (auto scheme : {design::ColorScheme::light, design::ColorScheme::dark}) {
        DictionaryPage page(model, environmentFor(scheme));
        saveScreenshot(page, scheme == design::ColorScheme::light ? "dictionary-light"
                                                                  : "dictionary-dark");
        page.showSheet(DictionaryTermSheetMode::add());
        QTest::keyClicks(page.sheet()->field(), "nadia");
        saveScreenshot(*page.sheet(),
                       scheme == design::ColorScheme::light ? "term-sheet-light"
                                                            : "term-sheet-dark",
                       page.sheet()->sizeHint());
    }
}

// ---- Snippets -----------------------------------------------------------------------------

class SnippetsPageTest : public DictationScreensFixture {};

Snippet snippet(std::string trigger, std::string expansion) {
    return Snippet::make(UUID::random(), std::move(trigger), std::move(expansion), Date(0));
}

TEST_F(SnippetsPageTest, BannerHidesDuringSearchAndStaysClosedOnceDismissed) {
    {
        SnippetsPage page(model, store, {});
        ASSERT_NE(page.banner(), nullptr);
        QTest::keyClicks(page.searchField(), " ");
        EXPECT_EQ(page.banner(), nullptr);
        page.searchField()->clear();
        ASSERT_NE(page.banner(), nullptr);
        page.banner()->closeButton()->click();
        EXPECT_EQ(page.banner(), nullptr);
    }
    EXPECT_TRUE(settingsBool(store, "snippetsBanner.dismissed"));
    SnippetsPage again(model, store, {});
    EXPECT_EQ(again.banner(), nullptr);
}

TEST_F(SnippetsPageTest, SearchMatchesTriggerOrExpansion) {
    model.snippetList = {snippet("address", "Café street 1"), snippet("sign off", "Best")};
    SnippetsPage page(model, store, {});
    EXPECT_EQ(page.snippetRows().size(), 2u);
    QTest::keyClicks(page.searchField(), "cafe");
    EXPECT_EQ(page.snippetRows().size(), 1u);
}

TEST_F(SnippetsPageTest, SheetSavesTrimmedValuesOnceAndShowsAFailedSave) {
    model.snippetList = {snippet("My LinkedIn", "linkedin.com/in/me")};
    SnippetsPage page(model, store, {});
    page.show();
    page.banner()->addButton()->click();
    SnippetSheet* sheet = page.sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->saveButton()->isEnabled());

    QTest::keyClicks(sheet->triggerField(), "my,linkedin");
    EXPECT_EQ(sheet->message(), "“My LinkedIn” is already a snippet.");
    sheet->triggerField()->clear();
    QTest::keyClicks(sheet->triggerField(), "  intro email ");
    QTest::keyClick(sheet->triggerField(), Qt::Key_Return);
    EXPECT_TRUE(sheet->expansionField()->hasFocus() || !sheet->isActiveWindow());
    QTest::keyClicks(sheet->expansionField(), "Hi,");
    QTest::keyClick(sheet->expansionField(), Qt::Key_Return);
    QTest::keyClicks(sheet->expansionField(), "nice to meet you  ");
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    QTest::keyClick(sheet->expansionField(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(sheet->expansionField(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(model.calls,
              std::vector<std::string>{"addSnippet:intro email=Hi,\nnice to meet you"});
    EXPECT_FALSE(sheet->saveButton()->isEnabled());

    model.finishWrite("Another snippet already uses this phrase.");
    ASSERT_EQ(page.sheet(), sheet);
    EXPECT_EQ(sheet->message(), "Another snippet already uses this phrase.");
    QTest::keyClicks(sheet->expansionField(), "!");
    EXPECT_EQ(sheet->message(), "");
    sheet->save();
    model.finishWrite();
    EXPECT_EQ(page.sheet(), nullptr);
}

TEST_F(SnippetsPageTest, RemovalConfirmsWithTheTrigger) {
    model.snippetList = {snippet("sign off", "Best")};
    SnippetsPage page(model, store, {});
    page.show();
    page.requestRemoval(model.snippetList[0]);
    ASSERT_NE(page.removalConfirmation(), nullptr);
    EXPECT_EQ(page.removalConfirmation()->text(), "Remove “sign off”?");
    buttonNamed(page.removalConfirmation(), "Remove Snippet")->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"deleteSnippet:sign off"});
    EXPECT_EQ(page.removalConfirmation(), nullptr);

    // The store failed: the row stays and the message shows until a reload empties it.
    model.snippetFailure = "Snippet delete failed: disk I/O error";
    model.changed();
    testing::settle();
    EXPECT_TRUE(showsAccessibleName(&page, "Snippet delete failed: disk I/O error"));
    EXPECT_EQ(page.snippetRows().size(), 1u);
}

TEST_F(SnippetsPageTest, Screenshots) {
    model.snippetList = {snippet("my LinkedIn", "linkedin.com/in/tobias"),
                         snippet("intro email", "Hi, would love to find some time to chat this "
                                                "week. Are you free on Thursday afternoon?")};
    for (auto scheme : {design::ColorScheme::light, design::ColorScheme::dark}) {
        const bool light = scheme == design::ColorScheme::light;
        SnippetsPage page(model, store, environmentFor(scheme));
        saveScreenshot(page, light ? "snippets-light" : "snippets-dark");
        page.showSheet(SnippetSheetMode::edit(model.snippetList[1]));
        saveScreenshot(*page.sheet(), light ? "snippet-sheet-light" : "snippet-sheet-dark",
                       page.sheet()->sizeHint());
    }
}

} // namespace
} // namespace vell
