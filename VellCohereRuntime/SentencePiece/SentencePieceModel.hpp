#pragma once

// The model's "tokenizer.model": a serialised SentencePiece model (one Protocol Buffers
// message), read into its piece table and the two option blocks the text encoder needs. A small
// wire reader does the byte work; fields this program does not use are skipped. Every malformed
// input fails the whole parse with CohereTranscribeError::invalidTokenizer.
//
// Values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// A cursor over one message's bytes.
struct ProtobufReader {
    std::vector<std::uint8_t> bytes;
    std::size_t offset = 0;

    bool atEnd() const { return offset >= bytes.size(); }
    std::uint64_t unsignedVarint();
    // A varint used as a tag, length, type or flag: 2^63 or more fails.
    std::int64_t signedVarint();
    std::vector<std::uint8_t> lengthDelimited();
    std::uint32_t fixed32();
    void skip(std::int64_t tag);
};

struct SentencePieceModel {
    // Piece types as the format numbers them.
    static constexpr std::int64_t normalType = 1;
    static constexpr std::int64_t unknownType = 2;
    static constexpr std::int64_t controlType = 3;
    static constexpr std::int64_t userDefinedType = 4;
    static constexpr std::int64_t unusedType = 5;
    static constexpr std::int64_t byteType = 6;

    struct Piece {
        std::string text;
        std::int64_t type = normalType;
        float score = 0;
    };
    struct TrainerSpec {
        std::int64_t modelType = 1; // 1 unigram, 2 BPE, 3 word, 4 character
        bool byteFallback = false;
        bool treatWhitespaceAsSuffix = false;
    };
    struct NormalizerSpec {
        std::string name;
        std::vector<std::uint8_t> precompiledCharsmap;
        bool addDummyPrefix = true;
        bool removeExtraWhitespaces = true;
        bool escapeWhitespaces = true;
    };

    std::vector<Piece> pieces; // never empty; a token id is an index
    std::optional<TrainerSpec> trainerSpec;
    std::optional<NormalizerSpec> normalizerSpec;

    // Parses the file's bytes.
    explicit SentencePieceModel(const std::string& data);

    static Piece readPiece(ProtobufReader& reader);
    static TrainerSpec readTrainer(std::vector<std::uint8_t> bytes);
    static NormalizerSpec readNormalizer(std::vector<std::uint8_t> bytes);
};

// Reads one byte piece's value from its text "<0xHH>" (either case); nullopt for any other text.
std::optional<std::uint8_t> bytePieceValue(const std::string& text);

} // namespace vell
