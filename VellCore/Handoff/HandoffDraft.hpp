#pragma once

// A task the user prepares for an agent application (text, screen captures, the destination,
// for a coding agent a working folder, optionally a chat to continue), the payload a deliverer
// receives for it, and the limits a destination sets with the check of a draft against them.
// Plain values, usable on any thread; the draft store copies them in and out of its actor.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Handoff/HandoffConversation.hpp"
#include "VellCore/Handoff/HandoffDelivery.hpp"
#include "VellCore/Handoff/HandoffDestination.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// What a capture shows.
enum class HandoffCaptureKind { screen, window, region };

template <> struct RawValues<HandoffCaptureKind> {
    static constexpr std::pair<HandoffCaptureKind, std::string_view> table[] = {
        {HandoffCaptureKind::screen, "screen"},
        {HandoffCaptureKind::window, "window"},
        {HandoffCaptureKind::region, "region"}};
};

// "Screen", "Window", "Region".
std::string_view title(HandoffCaptureKind kind);

// Where a capture was taken. The constructor keeps the first 200 characters of the application
// name and the first 300 of the window title; decoding keeps the texts as they are.
class HandoffCaptureSource {
public:
    static constexpr std::size_t maximumAppNameCharacters = 200;
    static constexpr std::size_t maximumWindowTitleCharacters = 300;

    HandoffCaptureSource() = default;
    HandoffCaptureSource(std::string_view appName, std::string_view windowTitle);

    const std::string& appName() const { return appName_; }
    const std::string& windowTitle() const { return windowTitle_; }
    // The non-empty ones of the name and the title joined by " · "; empty when both are.
    std::string label() const;

    friend bool operator==(const HandoffCaptureSource& a, const HandoffCaptureSource& b);
    friend void decode(const JSONDecoder& decoder, HandoffCaptureSource& source);

private:
    std::string appName_;
    std::string windowTitle_;
};

void encode(JSONEncoder& encoder, const HandoffCaptureSource& source);
void decode(const JSONDecoder& decoder, HandoffCaptureSource& source);

// One screen capture attached to a draft; the PNG image itself is a file the draft store keeps
// under the capture's id. Nothing is checked here: the store checks a capture when it adds it.
struct HandoffCapture {
    // Identity of the capture and of its image file.
    UUID id;
    HandoffCaptureKind kind = HandoffCaptureKind::screen;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    // Size of the image file in bytes.
    std::int64_t byteCount = 0;
    Date capturedAt;
    // Offset of the capture within a recording that was running, absent otherwise.
    std::optional<double> recordingOffset;
    // Application and window captured, absent when unknown.
    std::optional<HandoffCaptureSource> source;

    friend bool operator==(const HandoffCapture& a, const HandoffCapture& b);
};

void encode(JSONEncoder& encoder, const HandoffCapture& capture);
void decode(const JSONDecoder& decoder, HandoffCapture& capture);

// One task being prepared. `id` and `createdAt` never change once a draft exists.
struct HandoffDraft {
    // Identity of the draft; receipts refer to it.
    UUID id;
    Date createdAt;
    // Last change, set by `touch`.
    Date updatedAt;
    // Number of changes, 0 for a new draft.
    std::int64_t revision = 0;
    // The task as the user wrote it.
    std::string text;
    // In the order they were added.
    std::vector<HandoffCapture> captures;
    HandoffDestination destination = HandoffDestination::chatGPT;
    // The folder the agent works in (a file URL).
    std::optional<URL> workingDirectory;
    HandoffDeliveryStatus deliveryStatus = HandoffDeliveryStatus::unsent;
    // Explanation of the status, empty when there is none.
    std::string deliveryDetail;
    // An existing chat to continue; absent for a new chat.
    std::optional<HandoffConversation> conversation;

    // For decoding.
    HandoffDraft() = default;
    // A new draft: unsent, revision 0, no captures, no conversation, updated when created.
    HandoffDraft(UUID id, std::string text, HandoffDestination destination,
                 std::optional<URL> workingDirectory, Date createdAt);

    // No text (white space and line breaks aside) and no captures.
    bool isEmpty() const;
    // "Capture", "1 capture", "3 captures".
    std::string captureLabel() const;
    // Marks a change made at `now` (the wall clock's time): one more revision.
    void touch(Date now);

    friend bool operator==(const HandoffDraft& a, const HandoffDraft& b);
};

// Every key required but "workingDirectory" and "conversation", which are omitted when absent.
void encode(JSONEncoder& encoder, const HandoffDraft& draft);
void decode(const JSONDecoder& decoder, HandoffDraft& draft);

// What a deliverer is given for one draft. No equality, no JSON form.
struct HandoffPayload {
    UUID draftID;
    std::string text;
    HandoffDestination destination;
    std::optional<URL> workingDirectory;
    std::vector<HandoffCapture> captures;
    // The image file of each capture, in the order of `captures`.
    std::vector<URL> imageURLs;
    std::optional<HandoffConversation> conversation;

    HandoffPayload(const HandoffDraft& draft, std::vector<URL> imageURLs);
};

// The limits one destination sets for a draft.
struct HandoffCapabilities {
    // Most captures one task may carry.
    std::int64_t maximumImages = 0;
    // Largest size of one capture image, in bytes.
    std::int64_t maximumImageBytes = 0;
    // Largest sum of all capture sizes, in bytes.
    std::int64_t maximumTotalBytes = 0;
    // Whether the task needs a working folder.
    bool requiresWorkingDirectory = false;

    // Returns when the draft may be sent to a destination with these limits; otherwise throws
    // HandoffError with the first broken rule's message. The draft is not changed.
    void validate(const HandoffDraft& draft) const;
};

} // namespace vell
