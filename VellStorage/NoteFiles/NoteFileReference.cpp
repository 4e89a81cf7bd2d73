#include "VellStorage/NoteFiles/NoteFileReference.hpp"

#include "VellCore/JSON/JSON.hpp"

namespace vell::storage {

namespace {

// The plain coding: default settings, dates only as numbers. Never change it: stored payloads
// are compared byte for byte with fresh encodings.
JSONEncodingOptions plainEncoding() {
    return JSONEncodingOptions{};
}
JSONDecodingOptions plainDecoding() {
    return JSONDecodingOptions{.dates = JSONDateDecoding::secondsSinceReferenceDate};
}

} // namespace

std::string NoteFileReference::payload() const {
    return encodeJSON(*this, plainEncoding());
}

Bytes NoteFileReference::payloadBytes() const {
    const std::string text = payload();
    return Bytes(text.begin(), text.end());
}

std::optional<NoteFileReference> NoteFileReference::fromPayload(PayloadView payload) {
    try {
        return decodeJSON<NoteFileReference>(payload.bytes, plainDecoding());
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

void encode(JSONEncoder& encoder, const NoteFileReference& reference) {
    encoder.field("noteFile", reference.noteFile);
}

void decode(const JSONDecoder& decoder, NoteFileReference& reference) {
    decoder.field("noteFile", reference.noteFile);
}

} // namespace vell::storage
