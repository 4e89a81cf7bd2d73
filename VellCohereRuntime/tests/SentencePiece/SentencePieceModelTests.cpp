#include "VellCohereRuntime/Errors/CohereTranscribeError.hpp"
#include "VellCohereRuntime/SentencePiece/SentencePieceModel.hpp"
#include "VellCohereRuntime/testing/TrainedTokenizer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vell {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Bytes lengthDelimited(std::uint8_t tag, const Bytes& body) {
    Bytes out{tag, static_cast<std::uint8_t>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

const Bytes pieceA = lengthDelimited(0x0A, lengthDelimited(0x0A, {'a'}));

bool isDamaged(const Bytes& bytes) {
    try {
        SentencePieceModel model(text(bytes));
        return false;
    } catch (const CohereTranscribeError& error) {
        return error == CohereTranscribeError::invalidTokenizer();
    }
}

TEST(SentencePieceModel, MalformedFilesFailAsDamagedTokenizers) {
    const std::pair<const char*, Bytes> rows[] = {
        {"empty file", {}},
        {"trainer block only", lengthDelimited(0x12, {})},
        {"piece field 1 as a varint: no text", lengthDelimited(0x0A, {0x08, 0x01})},
        {"NaN score", lengthDelimited(0x0A, {0x0A, 0x01, 'a', 0x15, 0x00, 0x00, 0xC0, 0x7F})},
        {"infinite score", lengthDelimited(0x0A, {0x0A, 0x01, 'a', 0x15, 0x00, 0x00, 0x80, 0x7F})},
        {"piece text not UTF-8", lengthDelimited(0x0A, {0x0A, 0x01, 0xFF})},
        {"truncated varint", concat({pieceA, {0x20, 0x80}})},
        {"ten-byte varint with 02",
         concat({pieceA, {0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}})},
        {"2^64 − 1 as a tag",
         concat({pieceA, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}})},
        {"2^64 − 1 as a piece type",
         lengthDelimited(0x0A, {0x0A, 0x01, 'a', 0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0x01})},
        {"group (wire type 3)", concat({pieceA, {0x23}})},
        {"wire type 4", concat({pieceA, {0x24}})},
        {"field number 0", concat({pieceA, {0x00, 0x00}})},
        {"length past the end", concat({pieceA, {0x22, 0x05, 0x01}})},
        {"fixed32 cut short", concat({pieceA, {0x25, 0x01, 0x02}})},
        {"fixed64 cut short", concat({pieceA, {0x21, 0x01, 0x02, 0x03}})},
        {"normaliser name not UTF-8", concat({pieceA, lengthDelimited(0x1A, {0x0A, 0x01, 0xC3})})},
    };
    for (const auto& [name, bytes] : rows) {
        EXPECT_TRUE(isDamaged(bytes)) << name;
    }
}

TEST(SentencePieceModel, DefaultsSkippedFieldsAndLaterBlocksWin) {
    const Bytes file = concat({
        pieceA,
        lengthDelimited(0x0A, {0x0A, 0x02, 'b', 'c', 0x15, 0x00, 0x00, 0x80, 0xBF, 0x18, 0x03}),
        {0x20, 0x07},                        // field 4, varint: skipped
        lengthDelimited(0x2A, {0x01, 0x02}), // field 5, bytes: skipped
        {0x2D, 0x01, 0x02, 0x03, 0x04},      // field 5, fixed32: skipped
        {0x31, 1, 2, 3, 4, 5, 6, 7, 8},      // field 6, fixed64: skipped
        lengthDelimited(0x1A, {0x0A, 0x08, 'i', 'd', 'e', 'n', 't', 'i', 't', 'y', 0x18, 0x00}),
        lengthDelimited(0x1A, {}),
        lengthDelimited(0x12, {0x18, 0x02, 0xC0, 0x01, 0x01, 0x98, 0x02, 0x01}),
    });
    const SentencePieceModel model(text(file));
    ASSERT_EQ(model.pieces.size(), 2u);
    EXPECT_EQ(model.pieces[0].text, "a");
    EXPECT_EQ(model.pieces[0].type, 1);
    EXPECT_EQ(model.pieces[0].score, 0.0f);
    EXPECT_EQ(model.pieces[1].text, "bc");
    EXPECT_EQ(model.pieces[1].type, 3);
    EXPECT_EQ(model.pieces[1].score, -1.0f);
    ASSERT_TRUE(model.normalizerSpec);
    EXPECT_EQ(model.normalizerSpec->name, "");
    EXPECT_TRUE(model.normalizerSpec->addDummyPrefix);
    EXPECT_TRUE(model.normalizerSpec->removeExtraWhitespaces);
    EXPECT_TRUE(model.normalizerSpec->escapeWhitespaces);
    ASSERT_TRUE(model.trainerSpec);
    EXPECT_EQ(model.trainerSpec->modelType, 2);
    EXPECT_TRUE(model.trainerSpec->treatWhitespaceAsSuffix);
    EXPECT_TRUE(model.trainerSpec->byteFallback);

    const SentencePieceModel piecesOnly(text(pieceA));
    EXPECT_FALSE(piecesOnly.trainerSpec);
    EXPECT_FALSE(piecesOnly.normalizerSpec);
}

TEST(SentencePieceModel, TenByteVarintReadsItsFullRange) {
    ProtobufReader reader{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0};
    EXPECT_EQ(reader.unsignedVarint(), ~std::uint64_t{0});
    ProtobufReader again{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0};
    EXPECT_THROW(again.signedVarint(), CohereTranscribeError);
}

TEST(SentencePieceModel, ReadsAModelTheLibraryTrainedLikeTheLibrary) {
    const auto trained = testing::trainTokenizer(testing::scratchFolder("reader"));
    const SentencePieceModel model(trained.serialized);
    const auto& processor = *trained.processor;
    ASSERT_EQ(static_cast<int>(model.pieces.size()), processor.GetPieceSize());
    for (int id = 0; id < processor.GetPieceSize(); ++id) {
        const auto& piece = model.pieces[static_cast<std::size_t>(id)];
        EXPECT_EQ(piece.text, processor.IdToPiece(id)) << id;
        EXPECT_EQ(piece.score, processor.GetScore(id)) << id;
        EXPECT_EQ(piece.type == SentencePieceModel::controlType, processor.IsControl(id)) << id;
        EXPECT_EQ(piece.type == SentencePieceModel::byteType, processor.IsByte(id)) << id;
        EXPECT_EQ(piece.type == SentencePieceModel::unknownType, processor.IsUnknown(id)) << id;
    }
    ASSERT_TRUE(model.trainerSpec);
    EXPECT_EQ(model.trainerSpec->modelType, 2);
    EXPECT_TRUE(model.trainerSpec->byteFallback);
    ASSERT_TRUE(model.normalizerSpec);
    EXPECT_EQ(model.normalizerSpec->name, "nmt_nfkc");
    EXPECT_FALSE(model.normalizerSpec->precompiledCharsmap.empty());
}

} // namespace
} // namespace vell
