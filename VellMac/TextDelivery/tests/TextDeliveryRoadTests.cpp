#include "VellMac/TextDelivery/DesktopTextInsertionEnvironment.hpp"
#include "VellMac/TextDelivery/PasteboardTransaction.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellPlatform/testing/Accessibility/FakeAccessibility.hpp"
#include "VellPlatform/testing/Clipboard/FakeClipboard.hpp"
#include "VellPlatform/testing/Input/FakeKeyboardInput.hpp"
#include "VellPlatform/testing/Windows/FakeFrontmostApplication.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using platform::testing::FakeAccessibility;
using Disposition = TextDeliveryClipboardDisposition;
using Reason = TextDeliveryReason;
using Result = TextInsertionResult;

constexpr std::int32_t targetPid = 100;

std::string u8(const std::u32string& text) {
    std::u16string units;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return text::fromUTF16(units);
}

// A desktop of fakes: an editor whose focused text field takes edits, pastes and typed keys the
// way a real one would, a clipboard holding the user's "theirs", and a manual clock.
struct Desk {
    FakeAccessibility accessibility;
    platform::testing::FakeKeyboardInput keyboard;
    platform::testing::FakeClipboard clipboard;
    platform::testing::FakeFrontmostApplication windows;
    ManualClock clock;
    ManualExecutor executor;
    TextInserter inserter;
    int dispatches = 0;
    bool fieldTakesEdits = true;

    Desk()
        : inserter(desktopTextInsertionEnvironment(
              {accessibility, keyboard, clipboard, windows, clock, /*own pid*/ 1})) {
        windows.application = platform::ActiveApplication{targetPid, "org.example.Editor"};
        FakeAccessibility::Element field;
        field.processIdentifier = targetPid;
        field.role = "text";
        field.states.editable = true;
        field.states.focused = true;
        field.states.enabled = true;
        field.value = "Hello";
        field.selection = platform::TextRange{5, 0};
        field.settable = true;
        accessibility.elements["field"] = field;
        accessibility.focus[targetPid] = "field";
        clipboard.writeFromOutside("theirs");
        accessibility.onReplace = [this](const std::string& id, const std::string& text) {
            if (fieldTakesEdits) {
                insertIntoField(id, text);
            }
        };
        keyboard.onPost = [this](const std::vector<platform::KeyEvent>& events) {
            for (const auto& event : events) {
                if (event.keyCode == 55 && event.keyDown && clipboard.text()) {
                    insertIntoField(accessibility.focus[targetPid], *clipboard.text());
                }
            }
        };
        keyboard.onType = [this](const std::u32string& text) {
            insertIntoField(accessibility.focus[targetPid], u8(text));
        };
    }

    void insertIntoField(const std::string& id, const std::string& text) {
        auto& element = accessibility.elements[id];
        if (!element.value || !element.selection) {
            return;
        }
        element.value =
            *TextInsertionValuePolicy::replacing(*element.selection, *element.value, text);
        element.selection = platform::TextRange{
            element.selection->location + static_cast<long>(text::utf16Length(text)), 0};
    }

    template <class T> T run(Task<T> task) {
        auto handle = spawn(executor, std::move(task));
        for (int step = 0; step < 10000 && !handle.isDone(); ++step) {
            executor.runUntilIdle();
            if (!handle.isDone()) {
                clock.advance(0.01);
            }
        }
        EXPECT_TRUE(handle.isDone());
        return handle.result();
    }

    TextDeliveryResult deliver(const std::string& text, bool autoInsert = true) {
        auto target = inserter.captureTarget();
        return run(inserter.deliver(text, autoInsert, std::move(target), [this] { ++dispatches; }));
    }

    std::string field() { return accessibility.elements["field"].value.value_or("(none)"); }
};

TEST(TextInserter, CopyEndsTellWhyNothingWasSent) {
    struct Case {
        std::string name;
        std::function<void(Desk&)> arrange;
        bool autoInsert;
        Reason reason;
    };
    const Case cases[] = {
        {"insertion off", [](Desk&) {}, false, Reason::insertionDisabled},
        {"not trusted", [](Desk& d) { d.accessibility.trusted = false; }, true,
         Reason::accessibilityUnavailable},
        {"password field",
         [](Desk& d) { d.accessibility.elements["field"].role = "password text"; }, true,
         Reason::secureInput},
        {"own window in front",
         [](Desk& d) {
             d.windows.application = platform::ActiveApplication{1, "vell"};
         },
         true, Reason::noExternalTarget},
        {"Wayland: no window of another application is known and no keys can be sent",
         [](Desk& d) {
             d.windows.application = std::nullopt;
             d.keyboard.postingAllowed = false;
         },
         true, Reason::keyInjectionUnavailable},
        {"focus on a button",
         [](Desk& d) { d.accessibility.elements["field"].role = "push button"; }, true,
         Reason::noTextDestination},
        {"disabled field",
         [](Desk& d) { d.accessibility.elements["field"].states.enabled = false; }, true,
         Reason::noTextDestination},
    };
    for (const Case& c : cases) {
        Desk desk;
        c.arrange(desk);
        const auto result = desk.deliver("dictated", c.autoInsert);
        EXPECT_EQ(result,
                  (TextDeliveryResult{Result::copiedOnly, Disposition::transcriptCopy, c.reason}))
            << c.name;
        EXPECT_EQ(desk.clipboard.text(), "dictated") << c.name;
        EXPECT_EQ(desk.field(), "Hello") << c.name;
        EXPECT_TRUE(desk.keyboard.typed.empty() && desk.keyboard.posted.empty()) << c.name;
        EXPECT_EQ(desk.inserter.trace().route, "none") << c.name;
    }
}

TEST(TextInserter, SwitchingApplicationsBeforeDeliveryCopiesWithFocusChanged) {
    Desk desk;
    auto target = desk.inserter.captureTarget();
    desk.windows.application = platform::ActiveApplication{200, "org.example.Other"};
    const auto result = desk.run(desk.inserter.deliver("x", true, target, [] {}));
    EXPECT_EQ(result, (TextDeliveryResult{Result::copiedOnly, Disposition::transcriptCopy,
                                          Reason::focusChanged}));
}

TEST(TextInserter, AnotherWriterDuringACopyEndLeavesTheirClipboard) {
    Desk desk;
    desk.clipboard.beforeCall = [&desk](const std::string& call) {
        if (call == "write") {
            desk.clipboard.beforeCall = nullptr;
            desk.clipboard.writeFromOutside("clipboard manager");
        }
    };
    const auto result = desk.deliver("dictated", false);
    EXPECT_EQ(result, (TextDeliveryResult{Result::failed, Disposition::superseded,
                                          Reason::clipboardUnavailable}));
}

TEST(TextInserter, DirectInsertionIsConfirmedByReadingTheFieldBack) {
    struct Case {
        std::string name;
        platform::AccessibilityResult replace;
        double showsAfter; // <0: never
        Result outcome;
        int dispatches;
    };
    const Case cases[] = {
        {"at once", platform::AccessibilityResult::success, 0, Result::inserted, 1},
        {"not completed, shows after 0.1 s", platform::AccessibilityResult::cannotComplete, 0.1,
         Result::inserted, 1},
        {"never shows", platform::AccessibilityResult::success, -1, Result::deliveryUnconfirmed, 0},
    };
    for (const Case& c : cases) {
        Desk desk;
        desk.accessibility.elements["field"].replaceResult = c.replace;
        desk.fieldTakesEdits = false;
        if (c.showsAfter >= 0) {
            desk.accessibility.onReplace = [&desk, c](const std::string& id,
                                                      const std::string& text) {
                if (c.showsAfter == 0) {
                    desk.insertIntoField(id, text);
                    return;
                }
                // The field updates on its own a little later.
                spawn(desk.executor, [&desk, c, id, text]() -> Task<void> {
                    co_await desk.clock.sleep(c.showsAfter);
                    desk.insertIntoField(id, text);
                });
            };
        }
        const auto result = desk.deliver("wörld 😀");
        EXPECT_EQ(result, (TextDeliveryResult{c.outcome, Disposition::untouched, std::nullopt}))
            << c.name;
        EXPECT_EQ(desk.dispatches, c.dispatches) << c.name;
        EXPECT_EQ(desk.inserter.trace().route, "direct") << c.name;
        EXPECT_EQ(desk.clipboard.text(), "theirs") << c.name;
        EXPECT_TRUE(desk.keyboard.posted.empty()) << c.name;
        if (c.outcome == Result::inserted) {
            EXPECT_EQ(desk.field(), "Hello wörld 😀 ") << c.name;
        }
    }
}

TEST(TextInserter, StagedPasteRoutesAndTheirEnds) {
    struct Case {
        std::string name;
        std::function<void(Desk&)> arrange;
        TextDeliveryResult result;
        std::string route;
        std::string field;
        std::optional<std::string> clipboard; // what it holds at the end
    };
    // A text field whose selection cannot be replaced: pasted, not set.
    const auto unknownField = [](Desk& d) { d.accessibility.elements["field"].settable = false; };
    const auto rejectDirect = [](Desk& d) {
        d.accessibility.elements["field"].replaceResult = platform::AccessibilityResult::other;
        d.fieldTakesEdits = false;
    };
    const auto addMenu = [](Desk& d, platform::AccessibilityResult press) {
        d.accessibility.menuBars[targetPid] = "bar";
        d.accessibility.elements["bar"].children = {"edit"};
        d.accessibility.elements["edit"].children = {"paste"};
        auto& paste = d.accessibility.elements["paste"];
        paste.keyBinding = "_Paste;<Control>v";
        paste.states.enabled = true;
        paste.pressResult = press;
    };
    // Runs `change` once the paste keystroke has been sent.
    const auto afterPaste = [](Desk& d, std::function<void(Desk&)> change) {
        auto paste = d.keyboard.onPost;
        d.keyboard.onPost = [&d, paste, change](const std::vector<platform::KeyEvent>& events) {
            paste(events);
            change(d);
        };
    };
    const Case cases[] = {
        {"rejected direct insertion is pasted and confirmed",
         rejectDirect,
         {Result::inserted, Disposition::restored, std::nullopt},
         "shortcut",
         "Hello dictated ",
         "theirs"},
        {"unknown field pasted and confirmed",
         unknownField,
         {Result::inserted, Disposition::restored, std::nullopt},
         "shortcut",
         "Hello dictated ",
         "theirs"},
        {"no keystroke: the menu pastes",
         [&](Desk& d) {
             rejectDirect(d);
             d.keyboard.postSucceeds = false;
             addMenu(d, platform::AccessibilityResult::success);
         },
         {Result::pasteDispatched, Disposition::restored, std::nullopt},
         "menu",
         "Hello",
         "theirs"},
        {"menu press fails in general: typed instead",
         [&](Desk& d) {
             rejectDirect(d);
             d.keyboard.postSucceeds = false;
             addMenu(d, platform::AccessibilityResult::failure);
         },
         {Result::typingDispatched, Disposition::restored, std::nullopt},
         "unicode",
         "Hello dictated ",
         "theirs"},
        {"no keys at all (Wayland): the text stays on the clipboard",
         [&](Desk& d) {
             rejectDirect(d);
             d.keyboard.postingAllowed = false;
         },
         {Result::copiedOnly, Disposition::transcriptCopy, Reason::keyInjectionUnavailable},
         "none",
         "Hello",
         "dictated"},
        {"trust withdrawn after staging: recovery copy",
         [&](Desk& d) {
             unknownField(d);
             d.clipboard.beforeCall = [&d](const std::string& call) {
                 if (call == "string text/plain;charset=utf-8") {
                     d.accessibility.trusted = false;
                 }
             };
         },
         {Result::copiedOnly, Disposition::transcriptCopy, Reason::accessibilityUnavailable},
         "none",
         "Hello",
         "dictated"},
        {"confirmed paste whose restore fails",
         [&](Desk& d) {
             unknownField(d);
             afterPaste(d, [](Desk& desk) { desk.clipboard.failWrites = true; });
         },
         {Result::inserted, Disposition::failed, Reason::clipboardUnavailable},
         "shortcut",
         "Hello dictated ",
         std::nullopt},
        {"unconfirmed paste whose restore fails: the text is left for the user",
         [&](Desk& d) {
             unknownField(d);
             d.accessibility.elements["field"].value = std::nullopt;
             afterPaste(d, [](Desk& desk) { desk.clipboard.failNextWrites = 1; });
         },
         {Result::pasteDispatched, Disposition::transcriptCopy, std::nullopt},
         "shortcut",
         "(none)",
         "dictated"},
        {"clipboard cannot be borrowed: typed",
         [&](Desk& d) {
             unknownField(d);
             d.clipboard.contents = {platform::ClipboardItem{}};
         },
         {Result::typingDispatched, Disposition::untouched, std::nullopt},
         "unicode",
         "Hello dictated ",
         std::nullopt},
        {"clipboard cannot be borrowed and no keys",
         [&](Desk& d) {
             unknownField(d);
             d.clipboard.contents = {platform::ClipboardItem{}};
             d.keyboard.postingAllowed = false;
         },
         {Result::failed, Disposition::failed, Reason::clipboardUnavailable},
         "none",
         "Hello",
         std::nullopt},
    };
    for (const Case& c : cases) {
        Desk desk;
        c.arrange(desk);
        const auto result = desk.deliver("dictated");
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(desk.inserter.trace().route, c.route) << c.name;
        EXPECT_EQ(desk.field(), c.field) << c.name;
        EXPECT_EQ(desk.clipboard.text(), c.clipboard) << c.name;
        EXPECT_EQ(desk.clipboard.data(PasteboardTransaction::ownershipType), std::nullopt)
            << c.name;
    }
}

TEST(TextInserter, TerminalsGetControlShiftV) {
    Desk desk;
    desk.windows.application = platform::ActiveApplication{targetPid, "org.gnome.Terminal"};
    desk.accessibility.elements["field"].settable = false;
    desk.deliver("ls");
    ASSERT_EQ(desk.keyboard.posted.size(), 6u);
    EXPECT_EQ(desk.keyboard.posted[1].keyCode, desk.keyboard.shiftKeyCode());
}

// Another program writes the clipboard before the n-th clipboard call of a paste delivery, for
// every n: whatever the moment, that writer's contents are what the clipboard holds at the end,
// and the text reaches the field exactly once.
TEST(TextInserter, AnOutsideClipboardWriterBetweenAnyTwoStepsKeepsTheirContents) {
    int calls = 0;
    {
        Desk desk;
        desk.accessibility.elements["field"].settable = false;
        desk.deliver("dictated");
        calls = static_cast<int>(desk.clipboard.events.size());
    }
    ASSERT_GT(calls, 10);
    for (int n = 0; n < calls; ++n) {
        Desk desk;
        desk.accessibility.elements["field"].settable = false;
        int call = 0;
        desk.clipboard.beforeCall = [&](const std::string&) {
            if (call++ == n) {
                desk.clipboard.writeFromOutside("manager " + std::to_string(n));
            }
        };
        const auto result = desk.deliver("dictated");
        EXPECT_EQ(desk.clipboard.text(), "manager " + std::to_string(n))
            << "write before call " << n;
        EXPECT_EQ(desk.field(), "Hello dictated ") << "write before call " << n;
        EXPECT_NE(result.outcome, Result::failed) << "write before call " << n;
    }
}

TEST(TextInserter, CancellingDuringTheSettleStillRestoresTheClipboard) {
    Desk desk;
    desk.accessibility.elements["field"].settable = false;
    auto target = desk.inserter.captureTarget();
    auto handle = spawn(desk.executor, desk.inserter.deliver("dictated", true, target, [] {}));
    desk.executor.runUntilIdle();
    ASSERT_EQ(desk.clipboard.text(), " dictated "); // staged, waiting for the target to paste
    handle.cancel();
    desk.executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.result(),
              (TextDeliveryResult{Result::pasteDispatched, Disposition::restored, std::nullopt}));
    EXPECT_EQ(desk.clipboard.text(), "theirs");
    EXPECT_FALSE(desk.inserter.serializer().isLocked());
}

TEST(TextInserter, DeliveriesRunOneAtATimeInArrivalOrder) {
    Desk desk;
    desk.accessibility.elements["field"].settable = false;
    std::vector<std::string> order;
    const auto start = [&](const std::string& text) {
        return spawn(desk.executor,
                     desk.inserter.deliver(text, true, desk.inserter.captureTarget(),
                                           [&order, text] { order.push_back(text); }));
    };
    auto first = start("one");
    auto second = start("two");
    auto third = start("three");
    desk.executor.runUntilIdle();
    EXPECT_EQ(order, std::vector<std::string>{"one"}); // the others wait for the lock
    for (int step = 0; step < 1000 && !third.isDone(); ++step) {
        desk.clock.advance(0.01);
        desk.executor.runUntilIdle();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(desk.field(), "Hello one two three ");
    EXPECT_EQ(desk.clipboard.text(), "theirs");
}

TEST(TextInserter, SettlingRecapturesUntilTheFocusShowsTextInput) {
    Desk desk;
    // Focus is on a container at capture; the field gets it during the second wait.
    FakeAccessibility::Element pane;
    pane.processIdentifier = targetPid;
    pane.role = "panel";
    desk.accessibility.elements["pane"] = pane;
    desk.accessibility.focus[targetPid] = "pane";
    auto target = desk.inserter.captureTarget();
    ASSERT_EQ(target->inputEvidence, TextInputEvidence::unresolved);
    spawn(desk.executor, [&desk]() -> Task<void> {
        co_await desk.clock.sleep(0.1);
        desk.accessibility.focus[targetPid] = "field";
    });
    const auto result = desk.run(desk.inserter.deliver("x", true, target, [] {}));
    EXPECT_EQ(result.outcome, Result::inserted);
    EXPECT_EQ(desk.inserter.trace().destinationRetries, 2);
    EXPECT_EQ(desk.inserter.trace().diagnosticValue(),
              "route=direct destination_retries=2 held_modifiers=unread input=textInput "
              "classification=editable raw_role=text,insertion_role=text,raw_secure=unknown,"
              "raw_enabled=true,insertion_secure=unknown,insertion_enabled=true,elapsed_ms=0,"
              "subrole:ax_-25212,webParent:ax_-25212");
}

TEST(TextDeliveryTrace, FreshValueAndHeldModifiers) {
    TextDeliveryTrace trace;
    EXPECT_EQ(trace.diagnosticValue(),
              "route=none destination_retries=0 held_modifiers=unread focus=unavailable");
    trace.observed(platform::KeyModifier::shift | platform::KeyModifier::super);
    EXPECT_EQ(trace.heldModifiers, "super+shift");
    trace.observed(0);
    EXPECT_EQ(trace.heldModifiers, "none");
}

TEST(TextInserter, InsertionContextReadsAtMostSixteenUnitsBeforeTheCaret) {
    struct Case {
        std::string value;
        long caret;
        TextInsertionContext context;
        std::string read;
    };
    const Case cases[] = {
        {"ab", 0, TextInsertionContext::beginning(), ""},
        {"ab", 2, TextInsertionContext::precededBy("b"), "stringForRange field 0 2"},
        {std::string(40, 'x'), 30, TextInsertionContext::precededBy("x"),
         "stringForRange field 14 16"},
        {"a😀", 3, TextInsertionContext::precededBy("😀"), "stringForRange field 0 3"},
    };
    for (const Case& c : cases) {
        Desk desk;
        desk.accessibility.elements["field"].value = c.value;
        desk.accessibility.elements["field"].selection = platform::TextRange{c.caret, 0};
        EXPECT_EQ(
            TextInserter::insertionContext(desk.accessibility, FakeAccessibility::handle("field")),
            c.context);
        if (!c.read.empty()) {
            EXPECT_EQ(desk.accessibility.events.back(), c.read);
        }
    }
}

} // namespace
} // namespace vell
