#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Handoff/HandoffDelivering.hpp"
#include "VellCore/Handoff/HandoffDraft.hpp"
#include "VellCore/Handoff/HandoffError.hpp"
#include "VellCore/JSON/JSON.hpp"

#include "../Notes/NotesTestSupport.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using D = HandoffDestination;
using K = DecodingError::Kind;
using notes_test::expectDecodingFailure;

const UUID draftID = *UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const std::string chatID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
constexpr std::int64_t MB = 1'048'576;

HandoffCapture capture(std::int64_t bytes, int n = 1) {
    UUID::Bytes raw{};
    raw[15] = static_cast<std::uint8_t>(n);
    return HandoffCapture{
        UUID(raw),   HandoffCaptureKind::window, 800, 600, bytes, Date(100), std::nullopt,
        std::nullopt};
}

HandoffDraft draft(std::string text, std::vector<std::int64_t> sizes, D destination = D::codex,
                   std::optional<URL> folder = std::nullopt) {
    HandoffDraft result(draftID, std::move(text), destination, std::move(folder), Date(10));
    int n = 0;
    for (std::int64_t size : sizes)
        result.captures.push_back(capture(size, ++n));
    return result;
}

std::optional<std::string> validationMessage(const HandoffCapabilities& limits,
                                             const HandoffDraft& d) {
    try {
        limits.validate(d);
        return std::nullopt;
    } catch (const HandoffError& error) {
        return error.message();
    }
}

TEST(HandoffCapabilities, ValidationRulesInOrder) {
    const URL folder = URL::fileURL("/home/me/project", true);
    const HandoffCapabilities limits{3, 5 * MB, 5 * MB, true};
    const HandoffCapabilities small{10, 1'500'000, 100 * MB, false};
    const struct {
        const char* name;
        HandoffCapabilities limits;
        HandoffDraft draft;
        std::optional<std::string> message;
    } cases[] = {
        {"blank text, no captures", limits, draft(" \n\t", {}, D::codex, folder),
         "Add a task or a capture before sending."},
        {"empty text with a capture", limits, draft("", {10}, D::codex, folder), std::nullopt},
        {"too many, one also too large", limits, draft("t", {1, 1, 1, 6 * MB}, D::codex, folder),
         "This task supports up to 3 captures. Remove some to continue."},
        {"one byte over", limits, draft("t", {5 * MB + 1}, D::codex, folder),
         "A capture exceeds the 5 MB image limit. Remove it to continue."},
        {"empty capture", limits, draft("t", {0}, D::codex, folder),
         "A capture exceeds the 5 MB image limit. Remove it to continue."},
        {"exactly the limit", limits, draft("t", {5 * MB}, D::codex, folder), std::nullopt},
        {"limit shown rounded down", small, draft("t", {1'500'001}),
         "A capture exceeds the 1 MB image limit. Remove it to continue."},
        {"total over", limits, draft("t", {3'000'000, 3'000'000}, D::codex, folder),
         "The captures exceed the 5 MB total limit. Remove some to continue."},
        {"total before folder", limits, draft("t", {3'000'000, 3'000'000}),
         "The captures exceed the 5 MB total limit. Remove some to continue."},
        {"total past 64 bits", HandoffCapabilities{3, INT64_MAX, INT64_MAX, false},
         draft("t", {INT64_MAX, 1}),
         "The captures exceed the 8796093022207 MB total limit. Remove some to continue."},
        {"codex without folder", limits, draft("t", {}), "Choose a folder for this Codex task."},
        {"claude code without folder", limits, draft("t", {}, D::claude),
         "Choose a folder for this Claude Code task."},
        {"chatgpt without folder", limits, draft("t", {}, D::chatGPT),
         "Choose a folder for this ChatGPT task."},
        {"folder not required", small, draft("t", {}, D::chatGPT), std::nullopt},
    };
    for (const auto& c : cases) {
        const HandoffDraft before = c.draft;
        EXPECT_EQ(validationMessage(c.limits, c.draft), c.message) << c.name;
        EXPECT_EQ(c.draft, before) << c.name;
    }
}

TEST(HandoffDraft, NewDraftLabelAndTouch) {
    HandoffDraft d(draftID, "  fix the build ", D::codex, std::nullopt, Date(50));
    EXPECT_EQ(d.text, "  fix the build ");
    EXPECT_EQ(d.updatedAt, Date(50));
    EXPECT_EQ(d.revision, 0);
    EXPECT_EQ(d.deliveryStatus, HandoffDeliveryStatus::unsent);
    EXPECT_EQ(d.deliveryDetail, "");
    EXPECT_FALSE(d.conversation);
    EXPECT_FALSE(d.isEmpty());

    const struct {
        std::size_t count;
        const char* label;
    } labels[] = {{0, "Capture"}, {1, "1 capture"}, {2, "2 captures"}, {3, "3 captures"}};
    for (const auto& c : labels) {
        HandoffDraft counted = d;
        for (std::size_t i = 0; i < c.count; ++i)
            counted.captures.push_back(capture(1, static_cast<int>(i)));
        EXPECT_EQ(counted.captureLabel(), c.label);
    }

    d.touch(Date(60));
    d.touch(Date(70));
    EXPECT_EQ(d.revision, 2);
    EXPECT_EQ(d.updatedAt, Date(70));
    EXPECT_EQ(d.createdAt, Date(50));
}

TEST(HandoffCaptureSource, CutsOnConstructionOnly) {
    const std::string name250(250, 'n');
    HandoffCaptureSource made(name250, "");
    EXPECT_EQ(made.appName(), std::string(200, 'n'));
    EXPECT_EQ(made.label(), std::string(200, 'n'));
    // Characters, not bytes: a flag is one character of eight bytes.
    std::string flags;
    for (int i = 0; i < 301; ++i)
        flags += "\U0001F1E9\U0001F1EA";
    EXPECT_EQ(HandoffCaptureSource("", flags).windowTitle().size(), 300u * 8u);
    EXPECT_EQ(HandoffCaptureSource("", "Inbox").label(), "Inbox");
    EXPECT_EQ(HandoffCaptureSource("Mail", "Inbox").label(), "Mail \u00B7 Inbox");
    EXPECT_EQ(HandoffCaptureSource("", "").label(), "");

    const std::string json = R"({"appName":")" + name250 + R"(","windowTitle":"w"})";
    EXPECT_EQ(decodeJSON<HandoffCaptureSource>(json).appName(), name250);
}

TEST(HandoffDraft, JSONForm) {
    HandoffDraft d(draftID, "task", D::codex, std::nullopt, Date(10));
    EXPECT_EQ(encodeJSON(d),
              R"({"captures":[],"createdAt":10,"deliveryDetail":"","deliveryStatus":"unsent",)"
              R"("destination":"codex","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","revision":0,)"
              R"("text":"task","updatedAt":10})");

    HandoffDraft full = d;
    full.workingDirectory = URL::fileURL("/home/me/my project", true);
    HandoffCapture c = capture(2048);
    c.recordingOffset = 12.5;
    c.source = HandoffCaptureSource("Terminal", "bash");
    full.captures = {c, capture(1, 7)};
    full.deliveryStatus = HandoffDeliveryStatus::draftReady;
    full.deliveryDetail = "Waiting in Codex";
    full.conversation =
        HandoffConversation::make(D::codex, *URL::parse("codex://threads/" + chatID), "Earlier");
    full.touch(Date(20));
    EXPECT_EQ(decodeJSON<HandoffDraft>(encodeJSON(full)), full);
    EXPECT_NE(full, d);

    const std::string base =
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","createdAt":10,"updatedAt":10,)"
        R"("revision":0,"text":"t","captures":[],"destination":"codex","deliveryStatus":"unsent")";
    EXPECT_EQ(decodeJSON<HandoffDraft>(base + R"(,"deliveryDetail":"","workingDirectory":null})")
                  .workingDirectory,
              std::nullopt);
    expectDecodingFailure<HandoffDraft>(base + "}", K::keyNotFound, "deliveryDetail");
    expectDecodingFailure<HandoffDraft>(
        base + R"(,"deliveryDetail":"","workingDirectory":"not a url"})", K::dataCorrupted,
        "workingDirectory");
    std::string badStatus = base;
    badStatus.replace(badStatus.find("\"unsent\""), 8, "\"sending\"");
    expectDecodingFailure<HandoffDraft>(badStatus + R"(,"deliveryDetail":""})", K::dataCorrupted,
                                        "deliveryStatus");
    std::string badKind = base;
    badKind.replace(
        badKind.find("[]"), 2,
        R"([{"id":")" + chatID +
            R"(","kind":"photo","pixelWidth":1,"pixelHeight":1,"byteCount":1,"capturedAt":0}])");
    expectDecodingFailure<HandoffDraft>(badKind + R"(,"deliveryDetail":""})", K::dataCorrupted,
                                        "captures[0].kind");
}

TEST(HandoffPayload, CopiesTheDraft) {
    HandoffDraft d = draft("ship it", {10, 20}, D::chatGPT, URL::fileURL("/w", true));
    d.conversation = HandoffConversation::make(
        D::chatGPT, *URL::parse("https://chatgpt.com/c/" + chatID), "Chat");
    std::vector<URL> images = {URL::fileURL("/drafts/a.png"), URL::fileURL("/drafts/b.png")};
    HandoffPayload payload(d, images);
    EXPECT_EQ(payload.draftID, d.id);
    EXPECT_EQ(payload.text, "ship it");
    EXPECT_EQ(payload.destination, D::chatGPT);
    EXPECT_EQ(payload.workingDirectory, d.workingDirectory);
    EXPECT_EQ(payload.captures, d.captures);
    EXPECT_EQ(payload.imageURLs, images);
    EXPECT_EQ(payload.conversation, d.conversation);
}

TEST(HandoffReceipt, ConstructionCutsTitleAndDetail) {
    const auto target = URL::parse("https://claude.ai/chat/" + chatID);
    HandoffReceipt r(draftID, D::claude, target, std::string(101, 't'), std::string(400, 'x'),
                     std::nullopt, std::string(301, 'd'), Date(99));
    EXPECT_EQ(r.deliveredAt, Date(99));
    EXPECT_EQ(r.conversationTitle, std::string(100, 't'));
    EXPECT_EQ(r.detail, std::string(300, 'd'));
    EXPECT_EQ(r.text, std::string(400, 'x'));
    EXPECT_EQ(HandoffReceipt(draftID, D::claude, std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, std::string(300, 'd'), Date(0))
                  .detail,
              std::string(300, 'd'));

    // No outcome: no key, and it counts as sent before and after decoding.
    HandoffReceipt plain(draftID, D::codex, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, Date(5));
    EXPECT_EQ(
        encodeJSON(plain),
        R"({"deliveredAt":5,"destination":"codex","draftID":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})");
    EXPECT_EQ(plain.resolvedOutcome(), HandoffHistoryOutcome::sent);
    EXPECT_EQ(decodeJSON<HandoffReceipt>(encodeJSON(plain)).resolvedOutcome(),
              HandoffHistoryOutcome::sent);
    EXPECT_EQ(decodeJSON<HandoffReceipt>(encodeJSON(plain)).outcome, std::nullopt);

    HandoffReceipt failed = r;
    failed.outcome = HandoffHistoryOutcome::cancelled;
    EXPECT_EQ(failed.resolvedOutcome(), HandoffHistoryOutcome::cancelled);
    EXPECT_EQ(decodeJSON<HandoffReceipt>(encodeJSON(failed)), failed);
    EXPECT_NE(failed, r);
}

TEST(HandoffReceipt, DecodingKeepsTextsAndRefusesBadValues) {
    const std::string head =
        R"({"draftID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","destination":"claude","deliveredAt":1)";
    EXPECT_EQ(decodeJSON<HandoffReceipt>(head + R"(,"detail":")" + std::string(500, 'd') + R"("})")
                  .detail->size(),
              500u);
    expectDecodingFailure<HandoffReceipt>(head + R"(,"outcome":"lost"})", K::dataCorrupted,
                                          "outcome");
    expectDecodingFailure<HandoffReceipt>(head + R"(,"targetURL":"a b"})", K::dataCorrupted,
                                          "targetURL");
    expectDecodingFailure<HandoffReceipt>(
        R"({"draftID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","deliveredAt":1})", K::keyNotFound,
        "destination");
    expectDecodingFailure<HandoffReceipt>(
        R"({"draftID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","destination":"Codex","deliveredAt":1})",
        K::dataCorrupted, "destination");
}

TEST(HandoffDelivery, StatusesStagesAndResults) {
    using S = HandoffDeliveryStatus;
    const struct {
        S status;
        bool check;
    } statuses[] = {{S::unsent, false},
                    {S::dispatching, true},
                    {S::draftReady, true},
                    {S::unconfirmed, true},
                    {S::failed, false}};
    for (const auto& c : statuses)
        EXPECT_EQ(requiresCheckingDestination(c.status), c.check) << rawValue(c.status);

    EXPECT_EQ(fromRawValue<HandoffDeliveryStage>("Adding captures"),
              HandoffDeliveryStage::attaching);
    for (const char* other : {"attaching", "adding captures", "Adding captures "}) {
        EXPECT_EQ(fromRawValue<HandoffDeliveryStage>(other), std::nullopt) << other;
    }

    const HandoffReceipt receipt(draftID, D::codex, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt, Date(1));
    EXPECT_EQ(HandoffDeliveryResult::sent(receipt), HandoffDeliveryResult::sent(receipt));
    EXPECT_NE(HandoffDeliveryResult::failed("x"), HandoffDeliveryResult::unconfirmed("x"));
    EXPECT_NE(HandoffDeliveryResult::draftReady("x"), HandoffDeliveryResult::draftReady("y"));
    EXPECT_EQ(HandoffDeliveryResult::draftReady("x"), HandoffDeliveryResult::draftReady("x"));
}

TEST(HandoffConversation, JSONFormTakesTheValuesAsStored) {
    const HandoffConversation made = *HandoffConversation::make(
        D::chatGPT, *URL::parse("https://chatgpt.com/c/" + chatID), "Plan");
    EXPECT_EQ(encodeJSON(made),
              R"({"destination":"chatGPT","title":"Plan","url":"https:\/\/chatgpt.com\/c\/)" +
                  chatID + R"("})");
    EXPECT_EQ(decodeJSON<HandoffConversation>(encodeJSON(made)), made);

    // Decoding neither re-checks the link nor cuts the title.
    const std::string title150(150, 't');
    auto decoded = decodeJSON<HandoffConversation>(
        R"({"destination":"claude","url":"https://example.com/x","title":")" + title150 + R"("})");
    EXPECT_EQ(decoded.title, title150);
    EXPECT_EQ(decoded.url.absoluteString(), "https://example.com/x");
    expectDecodingFailure<HandoffConversation>(R"({"destination":"claude","url":"https://e.com"})",
                                               K::keyNotFound, "title");
    expectDecodingFailure<HandoffConversation>(
        R"({"destination":"claude","url":"no scheme","title":""})", K::dataCorrupted, "url");
    expectDecodingFailure<HandoffConversation>(
        R"({"destination":"bard","url":"https://e.com","title":""})", K::dataCorrupted,
        "destination");
}

TEST(HandoffError, IsAMessageNeverAFailureToReport) {
    EXPECT_EQ(classifyFailure(HandoffError("Add a task or a capture before sending.")),
              std::nullopt);
    EXPECT_EQ(classifyFailure(
                  std::make_exception_ptr(HandoffError("Choose a folder for this Codex task."))),
              std::nullopt);
}

} // namespace
} // namespace vell
