#include "QtTestApplication.hpp"

#include "VellCore/Dictation/Snippet.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Records/DictionaryTerm.hpp"
#include "VellCore/Records/HistoryPage.hpp"
#include "VellDesign/Widgets/RowWidgets.hpp"

#include <QAccessible>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vell::design {
namespace {

QString name(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

TEST(RowWidgets, TranscriptRowControlsAreReachableByKeyboard) {
    testing::testApplication();
    ManualScheduler clock;
    DictationHistoryRow record{UUID(), Date(0), "Hello there", 2, 3.5};
    int copies = 0, deletes = 0;
    TranscriptRowWidget row(
        record, true, [&] { ++copies; }, [&] { ++deletes; }, {}, TextLocale{"en_US", "UTC"}, clock);
    row.show();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&row)->text(QAccessible::Description),
              "2 words, 3.5 seconds");
    EXPECT_EQ(name(row.actionsButton()), "More actions");
    EXPECT_EQ(name(row.copyButton()), "Copy Transcript");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row.copyButton())->role(), QAccessible::Button);
    EXPECT_FALSE(row.controlsRevealed());

    QApplication::setActiveWindow(&row);
    row.copyButton()->setFocus();
    EXPECT_TRUE(row.controlsRevealed()); // focus reveals without a pointer
    QTest::keyClick(row.copyButton(), Qt::Key_Space);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(name(row.copyButton()), "Copied");
    clock.advance(1.3);
    EXPECT_EQ(name(row.copyButton()), "Copy Transcript");

    QTest::keyClick(row.copyButton(), Qt::Key_Delete);
    EXPECT_EQ(deletes, 1);

    EXPECT_FALSE(row.isExpanded());
    row.actionsMenuItems()[1].perform();
    EXPECT_TRUE(row.isExpanded());
    EXPECT_EQ(menuOutline(row.contextMenuItems())[0], "Show Less");
}

TEST(RowWidgets, TranscriptExpandsWithTheStandardSpringUnlessMotionIsReduced) {
    testing::testApplication();
    DictationHistoryRow record{UUID(), Date(0), "", 1, 1};
    for (int i = 0; i < 60; ++i) {
        record.finalTranscript += "word ";
    }
    for (bool reduceMotion : {false, true}) {
        ManualScheduler clock;
        TranscriptRowWidget row(
            record, true, [] {}, [] {},
            {AppTheme::orb, ColorScheme::light, Contrast::standard, reduceMotion},
            TextLocale{"en_US", "UTC"}, clock);
        row.resize(300, 100);
        row.show();
        // The labels are the time, then the text.
        QLabel* transcript = row.findChildren<QLabel*>().at(1);
        const int collapsed = transcript->maximumHeight();
        EXPECT_LE(collapsed, 3 * QFontMetrics(transcript->font()).lineSpacing());
        row.actionsMenuItems()[1].perform();
        if (reduceMotion) {
            EXPECT_EQ(transcript->maximumHeight(), QWIDGETSIZE_MAX); // at once
        } else {
            EXPECT_EQ(transcript->maximumHeight(), collapsed); // the spring starts where it was
        }
    }
}

TEST(RowWidgets, NoteRowDeleteIsGuardedWhileCapturing) {
    testing::testApplication();
    NoteDocument note;
    note.title = "  Standup  ";
    note.setUserNotes("notes");
    note.transcript = "transcript";
    note.updatedAt = Date(100);
    for (bool capturing : {false, true}) {
        int deletes = 0, opens = 0;
        NoteRowActions actions;
        actions.open = [&] { ++opens; };
        actions.remove = [&] { ++deletes; };
        NoteRowWidget row(note, {nullptr, 61.0, false, capturing, "failed"}, actions, {},
                          TextLocale{"en_US", "UTC"});
        row.show();
        EXPECT_EQ(name(row.mainButton()), "Standup");
        QTest::mouseClick(row.mainButton(), Qt::LeftButton);
        EXPECT_EQ(opens, 1);
        QTest::keyClick(row.mainButton(), Qt::Key_Delete);
        EXPECT_EQ(deletes, capturing ? 0 : 1);
        const auto outline = menuOutline(row.contextMenuItems());
        EXPECT_EQ(outline.back(), capturing ? "(Delete…)" : "Delete…");
    }
}

TEST(RowWidgets, TermAndSnippetRowsNameTheirEntries) {
    testing::testApplication();
    DictionaryTerm term;
    term.canonical = "Kubernetes";
    int edits = 0, removes = 0;
    EditRemoveRowWidget termRow(
        term, [&] { ++edits; }, [&] { ++removes; }, TextLocale{"en_US", "UTC"});
    termRow.show();
    EXPECT_EQ(name(termRow.editButton()), "Edit Kubernetes");
    EXPECT_EQ(name(termRow.removeButton()), "Remove Kubernetes");
    QTest::mouseClick(termRow.removeButton(), Qt::LeftButton);
    QTest::keyClick(termRow.editButton(), Qt::Key_Delete);
    QTest::keyClick(termRow.editButton(), Qt::Key_Space);
    EXPECT_EQ(removes, 2);
    EXPECT_EQ(edits, 1);

    Snippet snippet;
    snippet.trigger = "sig";
    snippet.expansion = "Best,\r\nAda";
    EditRemoveRowWidget snippetRow(
        snippet, [] {}, [] {});
    EXPECT_EQ(name(snippetRow.editButton()), "Edit sig");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(snippetRow.editButton())
                  ->text(QAccessible::Description),
              "Best, Ada");
    EXPECT_EQ(name(snippetRow.removeButton()), "Remove sig");
    EXPECT_EQ(menuOutline(snippetRow.contextMenuItems()),
              (std::vector<std::string>{"Edit…", "-", "Remove…"}));
}

} // namespace
} // namespace vell::design
