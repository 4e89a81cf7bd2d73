// The dictation screens' rules, by tables: delivery texts, the microphone menu, disclosure,
// duplicate and validation checks, columns, arrow moves and the options of the pages.

#include "VellMac/Dictation/DictationDeliveryFeedback.hpp"
#include "VellMac/Dictation/DictationPagePresentation.hpp"
#include "VellMac/Dictation/DictationSettingsPresentation.hpp"
#include "VellMac/Dictation/LibraryPresentation.hpp"
#include "VellMac/Dictation/MicrophoneChoice.hpp"
#include "VellMac/Dictation/StylePresentation.hpp"

#include "VellCore/Models/ModelStoreError.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using Result = TextInsertionResult;
using Clip = TextDeliveryClipboardDisposition;
using Reason = TextDeliveryReason;
using Op = DictationDeliveryFeedback::Operation;

// ---- Delivery feedback ------------------------------------------------------------------------

struct FeedbackCase {
    DictationDeliveryFeedback feedback;
    std::string title;
    std::string detail;
    bool shows;
};

TEST(DictationDeliveryFeedbackTest, TitlesDetailsAndPageVisibilityFollowTheFacts) {
    const std::vector<FeedbackCase> cases = {
        {{Result::failed, std::nullopt, Op::clipboardCleanup, Clip::failed},
         "Check the destination",
         "The text may already be there, but clipboard cleanup failed. If it’s missing, copy it "
         "from Recent.",
         true},
        {{Result::failed, Reason::secureInput, Op::copy, Clip::untouched},
         "Couldn’t copy transcript",
         "The clipboard couldn’t be updated. Copy it from Recent to try again.",
         true},
        {{Result::failed, Reason::focusChanged, Op::delivery, Clip::restored},
         "Text wasn’t delivered",
         "The destination changed before the text could be inserted. Copy it from Recent to "
         "recover the text.",
         true},
        {{Result::failed, std::nullopt, Op::delivery, Clip::restored},
         "Text wasn’t delivered",
         "Copy it from Recent to recover the text.",
         true},
        {{Result::copiedOnly, Reason::accessibilityUnavailable, Op::delivery, Clip::transcriptCopy},
         "Copied to clipboard",
         "Allow Accessibility access to paste into other apps. Press Ctrl+V to paste.",
         true},
        {{Result::copiedOnly, std::nullopt, Op::delivery, Clip::transcriptCopy},
         "Copied to clipboard",
         "Press Ctrl+V to paste.",
         true},
        {{Result::pasteDispatched, std::nullopt, Op::delivery, Clip::transcriptCopy},
         "Paste sent",
         "Paste was sent. A copy was saved to the clipboard. If it’s missing from the "
         "destination, press Ctrl+V to paste.",
         true},
        {{Result::pasteDispatched, std::nullopt, Op::delivery, Clip::restored},
         "Paste sent",
         "If it’s missing, copy it from Recent.",
         false},
        {{Result::typingDispatched, std::nullopt, Op::delivery, Clip::failed},
         "Text sent",
         "A recovery copy couldn’t be saved to the clipboard. If it’s missing, copy it from "
         "Recent.",
         true},
        {{Result::typingDispatched, std::nullopt, Op::delivery, Clip::superseded},
         "Text sent",
         "The clipboard changed after delivery. If it’s missing, copy it from Recent.",
         false},
        {{Result::deliveryUnconfirmed, std::nullopt, Op::delivery, Clip::superseded},
         "Check the destination",
         "The text may already be there. The clipboard changed after delivery. If it’s "
         "missing, copy it from Recent.",
         true},
        {{Result::inserted, Reason::secureInput, Op::copy, Clip::failed},
         "Text inserted",
         "The text was inserted into the focused app.",
         false},
    };
    for (const FeedbackCase& c : cases) {
        SCOPED_TRACE(c.feedback.diagnosticDetail());
        EXPECT_EQ(c.feedback.title(), c.title);
        EXPECT_EQ(c.feedback.detail(), c.detail);
        EXPECT_EQ(c.feedback.showsOnDictationPage(), c.shows);
    }
}

TEST(DictationDeliveryFeedbackTest, DiagnosticDetailNamesTheFourFactsByTheirCodes) {
    EXPECT_EQ((DictationDeliveryFeedback{Result::pasteDispatched, std::nullopt, Op::delivery,
                                         Clip::restored})
                  .diagnosticDetail(),
              "outcome=paste_event_posted_unconfirmed reason=none operation=delivery "
              "clipboard=restored");
    EXPECT_EQ((DictationDeliveryFeedback{Result::failed, std::nullopt, Op::copy, Clip::untouched})
                  .diagnosticDetail(),
              "outcome=failed reason=none operation=copy clipboard=untouched");
    EXPECT_EQ((DictationDeliveryFeedback{Result::copiedOnly, Reason::noRouteDispatched,
                                         Op::clipboardCleanup, Clip::transcriptCopy})
                  .diagnosticDetail(),
              "outcome=copied_to_clipboard reason=no_route_dispatched "
              "operation=clipboard_cleanup clipboard=transcriptCopy");
}

TEST(DictationDeliveryFeedbackTest, RawValuesRoundTripAndUnknownTextsGiveNothing) {
    for (Reason reason : {Reason::insertionDisabled, Reason::accessibilityUnavailable,
                          Reason::secureInput, Reason::noExternalTarget, Reason::noTextDestination,
                          Reason::targetBlocked, Reason::focusChanged, Reason::noRouteDispatched,
                          Reason::clipboardUnavailable, Reason::keyInjectionUnavailable}) {
        EXPECT_EQ(textDeliveryReasonFromRaw(rawValue(reason)), reason);
        EXPECT_FALSE(reasonSentence(reason).empty());
    }
    EXPECT_EQ(textDeliveryReasonFromRaw("Secure_Input"), std::nullopt);
    EXPECT_EQ(deliveryOperationFromRaw("clipboard_cleanup"), Op::clipboardCleanup);
    EXPECT_EQ(deliveryOperationFromRaw("cleanup"), std::nullopt);
}

// ---- Microphone menu --------------------------------------------------------------------------

std::vector<std::string> outline(const std::vector<MicrophoneMenuEntry>& entries) {
    std::vector<std::string> lines;
    for (const auto& entry : entries) {
        switch (entry.kind) {
        case MicrophoneMenuEntry::Kind::divider:
            lines.push_back("-");
            break;
        case MicrophoneMenuEntry::Kind::choice:
            lines.push_back((entry.isChecked ? "[x] " : "[ ] ") + entry.title);
            break;
        default:
            lines.push_back(entry.title);
        }
    }
    return lines;
}

struct MicrophoneCase {
    std::string name;
    MicrophoneChoice choice;
    bool notes;
    std::vector<std::string> menu;
    std::string selectionName;
    bool skipsEcho;
};

TEST(MicrophoneChoiceTest, MenuAndLabelsFollowDevicesAndChoice) {
    const MicrophoneDevice builtIn{"built-in", "Built-in Microphone", true};
    const MicrophoneDevice usb{"usb-1", "USB Mic", false};
    const MicrophoneDevice usbTwin{"usb-2", "USB Mic", false};
    const std::vector<MicrophoneCase> cases = {
        {"no devices, no choice",
         {{}, std::nullopt},
         false,
         {"[x] System Default", "-", "Refresh Microphones"},
         "System Default",
         false},
        {"unplugged choice",
         {{builtIn}, "gone"},
         true,
         {"[ ] System Default (Built-in Microphone)", "-", "[ ] Built-in Microphone", "-",
          "Selected microphone is unavailable", "-", "Refresh Microphones"},
         "Microphone unavailable",
         false},
        {"default device chosen by its own entry, in a note",
         {{builtIn, usb}, "built-in"},
         true,
         {"[ ] System Default (Built-in Microphone)", "-", "[x] Built-in Microphone", "[ ] USB Mic",
          "-", "Refresh Microphones"},
         "Built-in Microphone",
         false},
        {"another device in a note",
         {{builtIn, usb}, "usb-1"},
         true,
         {"[ ] System Default (Built-in Microphone)", "-", "[ ] Built-in Microphone", "[x] USB Mic",
          "-", "Echo cancellation works only with the default microphone", "-",
          "Refresh Microphones"},
         "USB Mic",
         true},
        {"another device on the dictation page",
         {{builtIn, usb}, "usb-1"},
         false,
         {"[ ] System Default (Built-in Microphone)", "-", "[ ] Built-in Microphone", "[x] USB Mic",
          "-", "Refresh Microphones"},
         "USB Mic",
         true},
        {"twins told apart by uid, no default",
         {{usb, usbTwin}, "usb-2"},
         false,
         {"[ ] System Default", "-", "[ ] USB Mic", "[x] USB Mic", "-", "Refresh Microphones"},
         "USB Mic",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outline(microphoneMenuEntries(c.choice, c.notes)), c.menu);
        EXPECT_EQ(c.choice.selectionName(), c.selectionName);
        EXPECT_EQ(c.choice.skipsEchoCancellation(), c.skipsEcho);
    }
}

// ---- Dictation page ---------------------------------------------------------------------------

TEST(TranscriptDisclosurePolicyTest, OffersExpansionForLongOrManyLinedTranscripts) {
    const std::string eighty(80, 'a');
    struct Case {
        std::string text;
        std::int64_t words;
        bool offers;
    } cases[] = {
        {eighty, 42, false},
        {eighty, 43, true},
        {eighty + "b", 1, true},
        {"one\ntwo\nthree", 3, false},
        {"one\r\ntwo\r\nthree\r\nfour", 4, true},
        {"a\u2028b\u2029c\x0b", 3, true},
        // 80 user-perceived characters, each of two code points.
        {[] {
             std::string text;
             for (int i = 0; i < 80; ++i) {
                 text += "e\u0301";
             }
             return text;
         }(),
         1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TranscriptDisclosurePolicy::shouldOfferExpansion(c.text, c.words), c.offers);
    }
}

TEST(DictationPagePresentationTest, HistoryCopyFollowsTheSearchAsTyped) {
    EXPECT_EQ(transcriptCopy("").title, "Recent");
    EXPECT_EQ(transcriptCopy("").emptyMessage, "Hold fn and talk.");
    const auto blank = transcriptCopy(" ");
    EXPECT_EQ(blank.title, "Search results");
    EXPECT_EQ(blank.loading, "Searching…");
    EXPECT_EQ(blank.emptyTitle, "No matching dictations");
    EXPECT_EQ(blank.windowLimit, "Search to reach older dictations.");
}

TEST(DictationPagePresentationTest, ShortcutNoticeAndLegends) {
    EXPECT_TRUE(shortcutNeedsSetup(HotkeyListenerStatus::failed("Grab failed")));
    EXPECT_EQ(shortcutStatusText(HotkeyListenerStatus::failed("Grab failed")), "Grab failed");
    EXPECT_FALSE(shortcutNeedsSetup(HotkeyListenerStatus(HotkeyListenerStatus::Case::stopped)));
    EXPECT_EQ(shortcutStatusText(HotkeyListenerStatus(HotkeyListenerStatus::Case::listening)),
              "Your dictation shortcut is ready to use.");

    const auto none = dictationLegends(DictationShortcutBinding::disabled(),
                                       DictationShortcutBinding::disabled());
    EXPECT_TRUE(none.empty());
    const auto fn = dictationLegends(DictationShortcutBinding::function(),
                                     DictationShortcutBinding::function());
    ASSERT_EQ(fn.size(), 2u);
    EXPECT_EQ(fn[0].verb, "hold");
    EXPECT_EQ(fn[1].verb, "double-tap");
}

TEST(DictationPagePresentationTest, OnlyBlockingWarmUpsGoToTheSlowHolder) {
    PreparationSummary download{
        PreparationSummary::Kind::downloading, "m", "Downloading", std::nullopt, 0.5, true};
    PreparationSummary warm{
        PreparationSummary::Kind::warming, "m", "Warming", std::nullopt, std::nullopt, true};
    PreparationSummary idleWarm = warm;
    idleWarm.blocksDictation = false;
    EXPECT_EQ(preparationFeed(download), download);
    EXPECT_EQ(slowWarmUpFeed(download), std::nullopt);
    EXPECT_EQ(preparationFeed(warm), std::nullopt);
    EXPECT_EQ(slowWarmUpFeed(warm), warm);
    EXPECT_EQ(slowWarmUpFeed(idleWarm), std::nullopt);
    EXPECT_EQ(preparationFeed(std::nullopt), std::nullopt);
}

// ---- Dictation settings -----------------------------------------------------------------------

TEST(DictionaryStrengthLevelTest, ClosestLevelPrefersTheEarlierOnATie) {
    const std::pair<std::int64_t, DictionaryStrengthLevel> cases[] = {
        {0, DictionaryStrengthLevel::light},     {37, DictionaryStrengthLevel::light},
        {38, DictionaryStrengthLevel::balanced}, {60, DictionaryStrengthLevel::balanced},
        {62, DictionaryStrengthLevel::balanced}, {63, DictionaryStrengthLevel::strong},
        {87, DictionaryStrengthLevel::strong},   {88, DictionaryStrengthLevel::maximum},
        {250, DictionaryStrengthLevel::maximum}};
    for (const auto& [value, level] : cases) {
        EXPECT_EQ(closestDictionaryStrengthLevel(value), level) << value;
    }
    EXPECT_EQ(dictionaryStrengthLevel(75), DictionaryStrengthLevel::strong);
    EXPECT_EQ(dictionaryStrengthLevel(60), std::nullopt);
}

ASRModelDescriptor modelWith(std::optional<VocabularyMechanism> mechanism, bool screen) {
    ASRModelDescriptor descriptor;
    descriptor.displayName = "Test Model";
    VocabularyCapabilities capabilities;
    capabilities.preferredMechanism = mechanism;
    if (screen) {
        capabilities.acceptsEphemeralTerms = true;
        VocabularyStrategyDescriptor strategy;
        capabilities.strategies.push_back(strategy);
    }
    descriptor.vocabularyCapabilities = capabilities;
    return descriptor;
}

TEST(DictationSettingsPresentationTest, DictionaryRowsFollowTheSelectedModel) {
    const ASRModelDescriptor prompt = modelWith(VocabularyMechanism::promptBiasing, false);
    const ASRModelDescriptor ctc = modelWith(VocabularyMechanism::auxiliaryCTC, true);
    ASSERT_TRUE(ctc.resolvedVocabularyCapabilities().supportsScreenVocabulary());

    // No model: "Unavailable", screen rows only when on, naming "This model".
    auto rows = dictationVocabularyRows({nullptr, false, true, true, false});
    EXPECT_FALSE(rows.offersSavedDictionaryToggle);
    EXPECT_TRUE(rows.showsScreenContext);
    EXPECT_EQ(rows.screenContextDetail, "This model does not support context-aware dictation.");
    EXPECT_FALSE(rows.showsStrengthPicker);
    EXPECT_FALSE(dictationVocabularyRows({nullptr, false, false, true, false}).showsScreenContext);

    rows = dictationVocabularyRows({&prompt, true, false, true, false});
    EXPECT_TRUE(rows.offersSavedDictionaryToggle);
    EXPECT_FALSE(rows.showsStrengthPicker);
    EXPECT_FALSE(rows.showsScreenContext);

    // Both sources off: picker shown but disabled.
    rows = dictationVocabularyRows({&ctc, false, false, true, false});
    EXPECT_TRUE(rows.showsStrengthPicker);
    EXPECT_TRUE(rows.strengthPickerDisabled);
    EXPECT_TRUE(rows.showsScreenContext);
    EXPECT_EQ(rows.screenContextDetail, std::nullopt);

    rows = dictationVocabularyRows({&ctc, true, true, false, false});
    EXPECT_FALSE(rows.strengthPickerDisabled);
    EXPECT_EQ(
        rows.screenContextDetail,
        "Turn on Accessibility in Vell One’s Permissions settings to read text from other apps.");

    rows = dictationVocabularyRows({&ctc, true, true, true, true});
    EXPECT_TRUE(rows.controlsDisabled);
    EXPECT_TRUE(rows.strengthPickerDisabled);

    EXPECT_TRUE(vocabularyIsBusy(DictationPhase::recording(), MeetingCapturePhase::idle()));
    EXPECT_TRUE(vocabularyIsBusy(DictationPhase::idle(), MeetingCapturePhase::saving()));
    EXPECT_FALSE(vocabularyIsBusy(DictationPhase::failed("x"), MeetingCapturePhase::completed("")));
    EXPECT_TRUE(showsAccessibilitySection(false, true));
    EXPECT_FALSE(showsAccessibilitySection(false, false));
    EXPECT_FALSE(showsAccessibilitySection(true, true));
}

// ---- Library pages and sheets -----------------------------------------------------------------

DictionaryTerm term(std::string canonical) {
    return DictionaryTerm{UUID::random(), std::move(canonical), Date(0), Date(0)};
}

TEST(LibraryPresentationTest, SearchIsCaseAndAccentBlindAndKeepsTheModelsOrder) {
    const std::vector<DictionaryTerm> terms = {term("apple"), term("Banana"), term("Café"),
                                               term("New York")};
    auto names = [](const std::vector<DictionaryTerm>& found) {
        std::vector<std::string> list;
        for (const auto& t : found) {
            list.push_back(t.canonical);
        }
        return list;
    };
    EXPECT_EQ(names(filteredTerms(terms, "")).size(), 4u);
    EXPECT_EQ(names(filteredTerms(terms, "cafe")), std::vector<std::string>{"Café"});
    EXPECT_EQ(names(filteredTerms(terms, "CAFÉ")), std::vector<std::string>{"Café"});
    EXPECT_EQ(names(filteredTerms(terms, "an")), (std::vector<std::string>{"Banana"}));
    EXPECT_EQ(names(filteredTerms(terms, " ")), std::vector<std::string>{"New York"});
    EXPECT_EQ(names(filteredTerms(terms, "york new")), std::vector<std::string>{});

    const std::vector<Snippet> snippets = {
        Snippet::make(UUID::random(), "sign off", "Best, Tobias", Date(0)),
        Snippet::make(UUID::random(), "address", "Café street 1", Date(0))};
    EXPECT_EQ(filteredSnippets(snippets, "cafe").size(), 1u);
    EXPECT_EQ(filteredSnippets(snippets, "cafe")[0].trigger, "address");
    EXPECT_EQ(filteredSnippets(snippets, "S").size(), 2u);
}

TEST(LibraryPresentationTest, ListSectionsAndBanner) {
    EXPECT_EQ(dictionaryListSection(false, ""),
              (LibraryListSection{"Terms", "No terms yet",
                                  "Add names and words you want spelled your way."}));
    EXPECT_EQ(
        dictionaryListSection(false, " "),
        (LibraryListSection{"Search results", "No matching terms", "Try a different spelling."}));
    EXPECT_EQ(dictionaryListSection(true, "x"),
              (LibraryListSection{"Search results", std::nullopt, std::nullopt}));
    EXPECT_TRUE(snippetsBannerShows(false, ""));
    EXPECT_FALSE(snippetsBannerShows(false, " "));
    EXPECT_FALSE(snippetsBannerShows(true, ""));
    EXPECT_EQ(snippetsListSection(false, "", true).emptyMessage, "Your snippets appear here.");
    EXPECT_EQ(snippetsListSection(false, "", false).emptyMessage,
              "Add a phrase and the text Vell One types when you say it.");
    EXPECT_EQ(snippetsListSection(false, "", false).header, std::nullopt);
    EXPECT_EQ(
        snippetsListSection(false, "q", false),
        (LibraryListSection{"Search results", "No matching snippets", "Try a different word."}));
    EXPECT_EQ(termRemovalTitle(term("iPhone")), "Remove “iPhone”?");
    EXPECT_EQ(termRemovalTitle(std::nullopt), "Remove this term?");
    EXPECT_EQ(snippetRemovalTitle(std::nullopt), "Remove this snippet?");
}

TEST(DictionaryTermSheetRulesTest, DuplicateAndSaveRules) {
    const DictionaryTerm iphoneLower = term("iphone");
    const std::vector<DictionaryTerm> existing = {term("iPhone"), term("IPHONE"), term("Café"),
                                                  term("New York"), iphoneLower};
    const text::Locale english("en_US");
    struct Case {
        std::string name;
        DictionaryTermSheetMode mode;
        std::string typed;
        std::optional<std::string> duplicate;
        bool canSave;
    };
    const std::vector<Case> cases = {
        {"empty", DictionaryTermSheetMode::add(), "", std::nullopt, false},
        {"blank", DictionaryTermSheetMode::add(), "  \n ", std::nullopt, false},
        {"upper-case duplicate names the first stored", DictionaryTermSheetMode::add(), "IPhone",
         "iPhone", false},
        {"one letter less", DictionaryTermSheetMode::add(), "IPHON", std::nullopt, true},
        {"accents count", DictionaryTermSheetMode::add(), "Cafe", std::nullopt, true},
        {"inner spaces count", DictionaryTermSheetMode::add(), "New  York", std::nullopt, true},
        {"trimmed", DictionaryTermSheetMode::add(), "  Vell  ", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = validateTerm(c.mode, existing, c.typed, english);
        EXPECT_EQ(result.duplicate ? std::optional(result.duplicate->canonical) : std::nullopt,
                  c.duplicate);
        EXPECT_EQ(result.canSave, c.canSave);
    }
    EXPECT_EQ(validateTerm(DictionaryTermSheetMode::add(), existing, "  Vell  ", english).trimmed,
              "Vell");
    EXPECT_EQ(validateTerm(DictionaryTermSheetMode::add(), existing, "IPHONE", english).notice,
              "“iPhone” is already in your Dictionary.");

    // Editing "iphone" alone: its own spelling is no duplicate, a case change is an edit.
    const std::vector<DictionaryTerm> solo = {iphoneLower, term("Café")};
    const auto edit = DictionaryTermSheetMode::edit(iphoneLower);
    EXPECT_TRUE(validateTerm(edit, solo, "iPhone", english).canSave);
    EXPECT_FALSE(validateTerm(edit, solo, "iphone", english).canSave);
    EXPECT_FALSE(validateTerm(edit, solo, "  iphone ", english).canSave);
    const auto clash = validateTerm(edit, solo, "CAFÉ", english);
    EXPECT_FALSE(clash.canSave);
    EXPECT_EQ(clash.notice, "“Café” is already in your Dictionary.");
    EXPECT_EQ(edit.id(), "edit-" + iphoneLower.id.uuidString());
    EXPECT_EQ(DictionaryTermSheetMode::add().id(), "add");
}

TEST(SnippetSheetRulesTest, DuplicateLengthAndSaveRules) {
    const Snippet linkedIn =
        Snippet::make(UUID::random(), "My LinkedIn", "linkedin.com/in/me", Date(0));
    const Snippet other = Snippet::make(UUID::random(), "sign-off", "Best", Date(0));
    const std::vector<Snippet> existing = {linkedIn, other};
    const text::Locale english("en_US");
    const std::string phrase80(80, 'p');
    const std::string text10000(10000, 't');
    struct Case {
        std::string name;
        SnippetSheetMode mode;
        std::string trigger, expansion;
        std::optional<std::string> problem;
        bool canSave;
    };
    const std::vector<Case> cases = {
        {"empty", SnippetSheetMode::add(), "", "", std::nullopt, false},
        {"punctuation only", SnippetSheetMode::add(), "!!!", "text", std::nullopt, false},
        {"no text", SnippetSheetMode::add(), "hello", "  \n", std::nullopt, false},
        {"80 characters", SnippetSheetMode::add(), " " + phrase80 + "\n", "x", std::nullopt, true},
        {"81 characters", SnippetSheetMode::add(), phrase80 + "p", "x",
         "Use 80 characters or fewer for the phrase.", false},
        {"10000 characters", SnippetSheetMode::add(), "p", text10000, std::nullopt, true},
        {"10001 characters", SnippetSheetMode::add(), "p", text10000 + "t",
         "Use 10,000 characters or fewer for the text.", false},
        {"duplicate after folding, before length", SnippetSheetMode::add(), "my,  LINKEDIN",
         text10000 + "t", "“My LinkedIn” is already a snippet.", false},
        {"dashes separate words", SnippetSheetMode::add(), "sign – off", "x",
         "“sign-off” is already a snippet.", false},
        {"unchanged edit", SnippetSheetMode::edit(linkedIn), " My LinkedIn ", "linkedin.com/in/me",
         std::nullopt, false},
        {"case-only edit of its own phrase", SnippetSheetMode::edit(linkedIn), "my linkedin",
         "linkedin.com/in/me", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = validateSnippet(c.mode, existing, c.trigger, c.expansion, english);
        EXPECT_EQ(result.problem, c.problem);
        EXPECT_EQ(result.canSave, c.canSave);
    }
}

// ---- Styles -----------------------------------------------------------------------------------

TEST(StyleCardGridRulesTest, ColumnsExamplesAndTooltips) {
    EXPECT_EQ(StyleCardGridRules::columnCount(440), 3);
    EXPECT_EQ(StyleCardGridRules::columnCount(590), 4);
    EXPECT_EQ(StyleCardGridRules::columnCount(130), 1);
    EXPECT_EQ(StyleCardGridRules::columnCount(0), 1);

    const auto email = StyleExample::of(styleExample(DictationStyle::email));
    EXPECT_EQ(email.lead, "Hi Nadia, Here’s what we need:");
    EXPECT_EQ(email.bullets, (std::vector<std::string>{"Budget", "Timeline", "Launch notes"}));
    const auto lists = StyleExample::of(styleExample(DictationStyle::lists));
    EXPECT_EQ(lists.lead, "Before launch, we need to finish three things:");
    EXPECT_EQ(lists.bullets.size(), 3u);
    EXPECT_TRUE(StyleExample::of(styleExample(DictationStyle::formal)).bullets.empty());

    const auto state = stylePageState("English", ModelAssetState::cold());
    EXPECT_EQ(StyleCardGridRules::helpText(state.options[0]), styleExample(DictationStyle::none));
    EXPECT_EQ(StyleCardGridRules::helpText(state.options[1]),
              std::string(styleExample(DictationStyle::casual)) + "\n\nAdds processing time.");
    const auto french = stylePageState("French", ModelAssetState::cold());
    EXPECT_EQ(StyleCardGridRules::helpText(french.options[2]),
              std::string(styleExample(DictationStyle::semiCasual)) +
                  "\n\nAdds processing time.\n\nAvailable only in English");
    EXPECT_EQ(StyleCardGridRules::accessibilityValue(french.options[2]),
              "Available only in English");
    EXPECT_EQ(StyleCardGridRules::accessibilityValue(state.options[2]),
              "Polished everyday writing");
}

TEST(StyleCardGridRulesTest, ArrowMovesWalkReadingOrderSkippingUnavailableCards) {
    auto options = stylePageState("English", ModelAssetState::cold()).options;
    using S = DictationStyle;
    const auto moved = [&](S from, int offset) {
        return StyleCardGridRules::move(options, from, offset);
    };
    EXPECT_EQ(moved(S::email, 1), std::nullopt);
    EXPECT_EQ(moved(S::none, -1), std::nullopt);
    EXPECT_EQ(moved(S::casual, -3), std::nullopt);
    EXPECT_EQ(moved(S::email, 3), std::nullopt);
    EXPECT_EQ(moved(S::casual, 3), S::formal);
    EXPECT_EQ(moved(S::semiFormal, -1), S::semiCasual);
    options[4].unavailableReason = "x"; // formal
    EXPECT_EQ(moved(S::casual, 3), S::lists);
    EXPECT_EQ(moved(S::lists, -1), S::semiFormal);

    const auto absent = stylePageState("English", ModelAssetState::absent()).options;
    EXPECT_EQ(StyleCardGridRules::move(absent, S::none, 1), std::nullopt);
    EXPECT_EQ(StyleCardGridRules::move(absent, S::none, 3), std::nullopt);
    std::vector<StyleOption> partial(absent.begin() + 1, absent.end());
    EXPECT_EQ(StyleCardGridRules::move(partial, S::none, 1), std::nullopt);
}

TEST(StylePagePresentationTest, AvailabilityFollowsLanguageAndWritingModel) {
    struct Case {
        std::string name;
        std::string language;
        ModelAssetState model;
        bool section;
        std::optional<std::string> reason;
        WritingModelStatus status;
    };
    using K = WritingModelStatus::Kind;
    using T = design::BadgeTone;
    const ModelStoreError error = ModelStoreError(ModelStoreError::ManifestUnavailable{"x"});
    const std::vector<Case> cases = {
        {"other language",
         "French",
         ModelAssetState::cold(),
         true,
         "Available only in English",
         {K::statusLine, "Unavailable", "globe", T::neutral, std::nullopt, 0}},
        {"empty language",
         "",
         ModelAssetState::absent(),
         true,
         "Available only in English",
         {K::statusLine, "Unavailable", "globe", T::neutral, std::nullopt, 0}},
        {"absent model",
         "english",
         ModelAssetState::absent(),
         true,
         "Writing style model isn’t ready",
         {K::statusLine, "Not downloaded", "arrow.down.circle", T::neutral, std::nullopt, 0}},
        {"unknown size",
         "English",
         ModelAssetState::downloading({0, 0}),
         true,
         "Writing style model isn’t ready",
         {K::spinner, "", "", T::neutral, std::nullopt, 0}},
        {"overfull download",
         "English",
         ModelAssetState::downloading({300, 200}),
         true,
         "Writing style model isn’t ready",
         {K::progressBar, "", "", T::neutral, std::nullopt, 1}},
        {"staged",
         "English",
         ModelAssetState::staged(),
         true,
         "Writing style model isn’t ready",
         {K::spinner, "", "", T::neutral, std::nullopt, 0}},
        {"failed",
         "English",
         ModelAssetState::failed(error),
         true,
         "Writing style model isn’t ready",
         {K::statusLine, "Download failed", "exclamationmark.triangle.fill", T::danger,
          std::string(error.what()), 0}},
        {"warming",
         "ENGLISH",
         ModelAssetState::warming(Date(0)),
         false,
         std::nullopt,
         {K::statusLine, "Ready", "checkmark.circle.fill", T::success, std::nullopt, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = stylePageState(c.language, c.model);
        EXPECT_EQ(state.showsAvailabilitySection, c.section);
        EXPECT_EQ(state.options[0].unavailableReason, std::nullopt);
        for (std::size_t i = 1; i < state.options.size(); ++i) {
            EXPECT_EQ(state.options[i].unavailableReason, c.reason);
        }
        EXPECT_EQ(writingModelStatus(state.englishTranscription, c.model), c.status);
    }
    EXPECT_EQ(stylePageState("French", ModelAssetState::cold()).availabilityFooter,
              "Available for English dictation.");
    EXPECT_EQ(stylePageState("English", ModelAssetState::absent()).availabilityFooter,
              "Writing styles require their local model.");
}

} // namespace
} // namespace vell
