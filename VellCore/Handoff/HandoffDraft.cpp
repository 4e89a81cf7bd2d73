#include "VellCore/Handoff/HandoffDraft.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/Handoff/HandoffError.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Whitespace.hpp"

namespace vell {
namespace {

constexpr std::int64_t bytesPerMegabyte = 1'048'576;

std::string megabytes(std::int64_t bytes) {
    return std::to_string(bytes / bytesPerMegabyte);
}

} // namespace

std::string_view title(HandoffCaptureKind kind) {
    switch (kind) {
    case HandoffCaptureKind::screen:
        return "Screen";
    case HandoffCaptureKind::window:
        return "Window";
    case HandoffCaptureKind::region:
        return "Region";
    }
    return "";
}

// ---- HandoffCaptureSource -----------------------------------------------------------------

HandoffCaptureSource::HandoffCaptureSource(std::string_view appName, std::string_view windowTitle)
    : appName_(text::graphemePrefix(appName, maximumAppNameCharacters)),
      windowTitle_(text::graphemePrefix(windowTitle, maximumWindowTitleCharacters)) {}

std::string HandoffCaptureSource::label() const {
    if (appName_.empty())
        return windowTitle_;
    if (windowTitle_.empty())
        return appName_;
    return appName_ + " \u00B7 " + windowTitle_;
}

bool operator==(const HandoffCaptureSource& a, const HandoffCaptureSource& b) {
    return equalValues(a.appName_, b.appName_) && equalValues(a.windowTitle_, b.windowTitle_);
}

void encode(JSONEncoder& encoder, const HandoffCaptureSource& source) {
    encoder.field("appName", source.appName());
    encoder.field("windowTitle", source.windowTitle());
}

void decode(const JSONDecoder& decoder, HandoffCaptureSource& source) {
    decoder.field("appName", source.appName_);
    decoder.field("windowTitle", source.windowTitle_);
}

// ---- HandoffCapture -----------------------------------------------------------------------

bool operator==(const HandoffCapture& a, const HandoffCapture& b) {
    return a.id == b.id && a.kind == b.kind && a.pixelWidth == b.pixelWidth &&
           a.pixelHeight == b.pixelHeight && a.byteCount == b.byteCount &&
           a.capturedAt == b.capturedAt && equalValues(a.recordingOffset, b.recordingOffset) &&
           a.source == b.source;
}

void encode(JSONEncoder& encoder, const HandoffCapture& capture) {
    encoder.field("id", capture.id);
    encoder.field("kind", capture.kind);
    encoder.field("pixelWidth", capture.pixelWidth);
    encoder.field("pixelHeight", capture.pixelHeight);
    encoder.field("byteCount", capture.byteCount);
    encoder.field("capturedAt", capture.capturedAt);
    encoder.field("recordingOffset", capture.recordingOffset);
    encoder.field("source", capture.source);
}

void decode(const JSONDecoder& decoder, HandoffCapture& capture) {
    decoder.field("id", capture.id);
    decoder.field("kind", capture.kind);
    decoder.field("pixelWidth", capture.pixelWidth);
    decoder.field("pixelHeight", capture.pixelHeight);
    decoder.field("byteCount", capture.byteCount);
    decoder.field("capturedAt", capture.capturedAt);
    decoder.field("recordingOffset", capture.recordingOffset);
    decoder.field("source", capture.source);
}

// ---- HandoffDraft -------------------------------------------------------------------------

HandoffDraft::HandoffDraft(UUID id, std::string text, HandoffDestination destination,
                           std::optional<URL> workingDirectory, Date createdAt)
    : id(id), createdAt(createdAt), updatedAt(createdAt), text(std::move(text)),
      destination(destination), workingDirectory(std::move(workingDirectory)) {}

bool HandoffDraft::isEmpty() const {
    return text::trimmingWhitespacesAndNewlines(text).empty() && captures.empty();
}

std::string HandoffDraft::captureLabel() const {
    if (captures.empty())
        return "Capture";
    return std::to_string(captures.size()) + (captures.size() == 1 ? " capture" : " captures");
}

void HandoffDraft::touch(Date now) {
    revision += 1;
    updatedAt = now;
}

bool operator==(const HandoffDraft& a, const HandoffDraft& b) {
    return a.id == b.id && a.createdAt == b.createdAt && a.updatedAt == b.updatedAt &&
           a.revision == b.revision && equalValues(a.text, b.text) && a.captures == b.captures &&
           a.destination == b.destination && a.workingDirectory == b.workingDirectory &&
           a.deliveryStatus == b.deliveryStatus &&
           equalValues(a.deliveryDetail, b.deliveryDetail) && a.conversation == b.conversation;
}

void encode(JSONEncoder& encoder, const HandoffDraft& draft) {
    encoder.field("id", draft.id);
    encoder.field("createdAt", draft.createdAt);
    encoder.field("updatedAt", draft.updatedAt);
    encoder.field("revision", draft.revision);
    encoder.field("text", draft.text);
    encoder.field("captures", draft.captures);
    encoder.field("destination", draft.destination);
    encoder.field("workingDirectory", draft.workingDirectory);
    encoder.field("deliveryStatus", draft.deliveryStatus);
    encoder.field("deliveryDetail", draft.deliveryDetail);
    encoder.field("conversation", draft.conversation);
}

void decode(const JSONDecoder& decoder, HandoffDraft& draft) {
    decoder.field("id", draft.id);
    decoder.field("createdAt", draft.createdAt);
    decoder.field("updatedAt", draft.updatedAt);
    decoder.field("revision", draft.revision);
    decoder.field("text", draft.text);
    decoder.field("captures", draft.captures);
    decoder.field("destination", draft.destination);
    decoder.field("workingDirectory", draft.workingDirectory);
    decoder.field("deliveryStatus", draft.deliveryStatus);
    decoder.field("deliveryDetail", draft.deliveryDetail);
    decoder.field("conversation", draft.conversation);
}

// ---- HandoffPayload -----------------------------------------------------------------------

HandoffPayload::HandoffPayload(const HandoffDraft& draft, std::vector<URL> imageURLs)
    : draftID(draft.id), text(draft.text), destination(draft.destination),
      workingDirectory(draft.workingDirectory), captures(draft.captures),
      imageURLs(std::move(imageURLs)), conversation(draft.conversation) {}

// ---- HandoffCapabilities ------------------------------------------------------------------

void HandoffCapabilities::validate(const HandoffDraft& draft) const {
    if (draft.isEmpty())
        throw HandoffError("Add a task or a capture before sending.");
    if (static_cast<std::int64_t>(draft.captures.size()) > maximumImages) {
        throw HandoffError("This task supports up to " + std::to_string(maximumImages) +
                           " captures. Remove some to continue.");
    }
    for (const HandoffCapture& capture : draft.captures) {
        if (capture.byteCount < 1 || capture.byteCount > maximumImageBytes) {
            throw HandoffError("A capture exceeds the " + megabytes(maximumImageBytes) +
                               " MB image limit. Remove it to continue.");
        }
    }
    // Each size is positive here; a sum past the 64-bit range is past any limit.
    std::int64_t total = 0;
    bool overflowed = false;
    for (const HandoffCapture& capture : draft.captures) {
        overflowed = overflowed || __builtin_add_overflow(total, capture.byteCount, &total);
    }
    if (overflowed || total > maximumTotalBytes) {
        throw HandoffError("The captures exceed the " + megabytes(maximumTotalBytes) +
                           " MB total limit. Remove some to continue.");
    }
    if (requiresWorkingDirectory && !draft.workingDirectory) {
        // Named after the draft's own destination: a text naming another application would
        // send the user looking in the wrong place.
        throw HandoffError("Choose a folder for this " + std::string(title(draft.destination)) +
                           " task.");
    }
}

} // namespace vell
