#include "VellCohereRuntime/SentencePiece/SentencePieceModel.hpp"

#include "VellCohereRuntime/Errors/CohereTranscribeError.hpp"
#include "VellCore/Text/UTF8.hpp"

#include <cmath>
#include <cstring>
#include <limits>

namespace vell {

namespace {

[[noreturn]] void damaged() {
    throw CohereTranscribeError::invalidTokenizer();
}

std::optional<std::string> utf8Text(const std::vector<std::uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    if (!text::isValidUTF8(text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::uint64_t ProtobufReader::unsignedVarint() {
    std::uint64_t value = 0;
    for (int k = 0; k < 10; ++k) {
        if (atEnd()) {
            damaged();
        }
        const std::uint8_t byte = bytes[offset++];
        if (k == 9 && byte > 1) {
            damaged();
        }
        value |= std::uint64_t{byte & 0x7Fu} << (7 * k);
        if ((byte & 0x80u) == 0) {
            return value;
        }
    }
    damaged();
}

std::int64_t ProtobufReader::signedVarint() {
    const auto value = unsignedVarint();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        damaged();
    }
    return static_cast<std::int64_t>(value);
}

std::vector<std::uint8_t> ProtobufReader::lengthDelimited() {
    const auto length = static_cast<std::uint64_t>(signedVarint());
    if (length > bytes.size() - offset) {
        damaged();
    }
    std::vector<std::uint8_t> out(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
    offset += length;
    return out;
}

std::uint32_t ProtobufReader::fixed32() {
    if (bytes.size() - offset < 4) {
        damaged();
    }
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
        value |= std::uint32_t{bytes[offset + k]} << (8 * k);
    }
    offset += 4;
    return value;
}

void ProtobufReader::skip(std::int64_t tag) {
    if (tag < 8) {
        damaged();
    }
    const auto need = [&](std::size_t count) {
        if (bytes.size() - offset < count) {
            damaged();
        }
        offset += count;
    };
    switch (tag & 7) {
    case 0:
        unsignedVarint();
        return;
    case 1:
        need(8);
        return;
    case 2: {
        const auto length = static_cast<std::uint64_t>(signedVarint());
        if (length > bytes.size() - offset) {
            damaged();
        }
        offset += length;
        return;
    }
    case 5:
        need(4);
        return;
    default:
        damaged();
    }
}

SentencePieceModel::SentencePieceModel(const std::string& data) {
    ProtobufReader reader{{data.begin(), data.end()}, 0};
    while (!reader.atEnd()) {
        const auto tag = reader.signedVarint();
        switch (tag) {
        case 0x0A: {
            ProtobufReader piece{reader.lengthDelimited(), 0};
            pieces.push_back(readPiece(piece));
            break;
        }
        case 0x12:
            trainerSpec = readTrainer(reader.lengthDelimited());
            break;
        case 0x1A:
            normalizerSpec = readNormalizer(reader.lengthDelimited());
            break;
        default:
            reader.skip(tag);
        }
    }
    if (pieces.empty()) {
        damaged();
    }
}

SentencePieceModel::Piece SentencePieceModel::readPiece(ProtobufReader& reader) {
    std::optional<std::string> text;
    Piece piece;
    while (!reader.atEnd()) {
        const auto tag = reader.signedVarint();
        switch (tag) {
        case 0x0A:
            text = utf8Text(reader.lengthDelimited());
            break;
        case 0x15: {
            const auto bits = reader.fixed32();
            std::memcpy(&piece.score, &bits, sizeof bits);
            break;
        }
        case 0x18:
            piece.type = reader.signedVarint();
            break;
        default:
            reader.skip(tag);
        }
    }
    if (!text || !std::isfinite(piece.score)) {
        damaged();
    }
    piece.text = std::move(*text);
    return piece;
}

SentencePieceModel::TrainerSpec SentencePieceModel::readTrainer(std::vector<std::uint8_t> bytes) {
    ProtobufReader reader{std::move(bytes), 0};
    TrainerSpec spec;
    while (!reader.atEnd()) {
        const auto tag = reader.signedVarint();
        switch (tag) {
        case 0x18:
            spec.modelType = reader.signedVarint();
            break;
        case 0xC0:
            spec.treatWhitespaceAsSuffix = reader.signedVarint() != 0;
            break;
        case 0x118:
            spec.byteFallback = reader.signedVarint() != 0;
            break;
        default:
            reader.skip(tag);
        }
    }
    return spec;
}

SentencePieceModel::NormalizerSpec
SentencePieceModel::readNormalizer(std::vector<std::uint8_t> bytes) {
    ProtobufReader reader{std::move(bytes), 0};
    NormalizerSpec spec;
    while (!reader.atEnd()) {
        const auto tag = reader.signedVarint();
        switch (tag) {
        case 0x0A: {
            auto name = utf8Text(reader.lengthDelimited());
            if (!name) {
                damaged();
            }
            spec.name = std::move(*name);
            break;
        }
        case 0x12:
            spec.precompiledCharsmap = reader.lengthDelimited();
            break;
        case 0x18:
            spec.addDummyPrefix = reader.signedVarint() != 0;
            break;
        case 0x20:
            spec.removeExtraWhitespaces = reader.signedVarint() != 0;
            break;
        case 0x28:
            spec.escapeWhitespaces = reader.signedVarint() != 0;
            break;
        default:
            reader.skip(tag);
        }
    }
    return spec;
}

std::optional<std::uint8_t> bytePieceValue(const std::string& text) {
    if (text.size() != 6 || text.compare(0, 3, "<0x") != 0 || text[5] != '>') {
        return std::nullopt;
    }
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    const int high = digit(text[3]);
    const int low = digit(text[4]);
    if (high < 0 || low < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(high * 16 + low);
}

} // namespace vell
