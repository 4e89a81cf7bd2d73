#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Ops/Fast.hpp"
#include "VellTensor/Ops/Kernels.hpp"
#include "VellTensor/Quant/Quantize.hpp"
#include "VellTensor/Quant/QuantizedGemv.hpp"
#include "VellTensor/tests/TestSupport.hpp"

namespace vell::tensor {
namespace {

using testing::allClose;
using testing::randomArray;
using testing::VectorWidthLimit;

// One row of 32 integer levels that spans 0 … 2^bits − 1, so scale = 1, bias = 0 and the
// packed words are the levels themselves.
std::vector<float> levels(int bits) {
    std::vector<float> v;
    for (int j = 0; j < 32; ++j) {
        switch (bits) {
        case 2:
            v.push_back(static_cast<float>(j % 4));
            break;
        case 3:
            v.push_back(static_cast<float>(j % 8));
            break;
        case 4:
            v.push_back(static_cast<float>(j % 16));
            break;
        case 5:
            v.push_back(static_cast<float>(j * 7 % 32));
            break;
        case 6:
            v.push_back(static_cast<float>(j == 0 ? 0 : j == 1 ? 63 : (j * 5 + 1) % 64));
            break;
        default:
            v.push_back(static_cast<float>(j * 17 % 256));
            break;
        }
    }
    return v;
}

TEST(Quantize, PacksExactlyAsCheckpointsStoreIt) {
    struct Case {
        int bits;
        std::vector<std::uint32_t> words;
    };
    const Case cases[] = {
        {2, {0xE4E4E4E4, 0xE4E4E4E4}},
        {3, {0x88FAC688, 0xC688FAC6, 0xFAC688FA}},
        {4, {0x76543210, 0xFEDCBA98, 0x76543210, 0xFEDCBA98}},
        {5, {0x87CAB8E0, 0x469BF88A, 0xFAF048B7, 0xE80EA6C2, 0xCC964ED9}},
        {6, {0x9540BFC0, 0x3BA991F6, 0x3070BDE3, 0xA581B591, 0x3FB9D2FA, 0x71748D20}},
        {8,
         {0x33221100, 0x77665544, 0xBBAA9988, 0xFFEEDDCC, 0x43322110, 0x87766554, 0xCBBAA998,
          0x0FFEEDDC}},
    };
    for (const Case& c : cases) {
        const array w(levels(c.bits), {1, 32});
        const auto [packed, scales, biases] = quantize(w, 32, c.bits);
        EXPECT_EQ(packed.shape(), (Shape{1, 32 * c.bits / 32}));
        EXPECT_EQ(packed.to_vector<std::uint32_t>(), c.words) << c.bits << " bits";
        EXPECT_EQ(scales.item<float>(), 1.0f);
        EXPECT_EQ(biases.item<float>(), 0.0f);
        // Golden words unpack to the levels.
        const array fromWords =
            array::from_vector(c.words, {1, static_cast<std::int64_t>(c.words.size())});
        EXPECT_EQ(dequantize(fromWords, scales, biases, 32, c.bits).to_vector<float>(),
                  levels(c.bits));
    }
}

TEST(Quantize, RoundTripErrorIsAtMostHalfAStep) {
    for (int bits : {2, 3, 4, 5, 6, 8}) {
        for (int group : {32, 64, 128}) {
            const array w =
                randomArray({3, 256}, static_cast<std::uint32_t>(bits * 1000 + group), -2.0f, 3.0f);
            const auto [packed, scales, biases] = quantize(w, group, bits);
            ASSERT_EQ(packed.shape(), (Shape{3, 256 * bits / 32}));
            ASSERT_EQ(scales.shape(), (Shape{3, 256 / group}));
            const auto back = dequantize(packed, scales, biases, group, bits).to_vector<float>();
            const auto original = w.to_vector<float>();
            const auto s = scales.to_vector<float>();
            for (std::size_t i = 0; i < original.size(); ++i) {
                const float step = s[i / 256 * static_cast<std::size_t>(256 / group) +
                                     i % 256 / static_cast<std::size_t>(group)];
                ASSERT_LE(std::fabs(back[i] - original[i]), step * 0.5f + 1e-6f)
                    << bits << " bits, group " << group;
            }
        }
    }
    // bfloat16 weights keep bfloat16 scales and biases; a constant group is exact.
    const auto [packed, scales, biases] = quantize(full({2, 64}, 0.75f, bfloat16), 64, 4);
    EXPECT_EQ(scales.dtype(), bfloat16);
    EXPECT_EQ(dequantize(packed, scales, biases, 64, 4).to_vector<float>(),
              std::vector<float>(128, 0.75f));
}

TEST(Quantize, QuantizedMatmulEqualsMatmulOfTheDequantisedWeights) {
    // Every vector width the processor has and the portable kernels; scales in each stored type;
    // a width that fills whole vector blocks and one that leaves the wide kernels a remainder.
    for (int width : {512, 256, 0}) {
        const VectorWidthLimit limit(width);
        for (Dtype dtype : {bfloat16, float16, float32}) {
            for (std::int64_t K : {256, 384}) {
                for (int bits : {2, 3, 4, 5, 6, 8}) {
                    for (int group : {32, 64, 128}) {
                        const array w =
                            randomArray({40, K}, static_cast<std::uint32_t>(bits + group));
                        const auto [packed, scales, biases] =
                            quantize(astype(w, dtype), group, bits);
                        // Dequantised with float32 copies of the stored scales, so the reference is
                        // not rounded back to their type.
                        const array dense = dequantize(packed, astype(scales, float32),
                                                       astype(biases, float32), group, bits);
                        for (std::int64_t rows : {1, 3, 20}) { // decode steps and a prefill block
                            const array x = randomArray({rows, K}, 7);
                            const array expected = matmul(x, transpose(dense));
                            EXPECT_TRUE(allClose(
                                quantized_matmul(x, packed, scales, biases, true, group, bits),
                                expected, 1e-4f))
                                << bits << " bits, group " << group << ", K " << K << ", rows "
                                << rows << ", scales " << name_of(dtype) << ", vector width "
                                << width;
                        }
                    }
                }
            }
        }
    }
    // Leading axes of the input are kept; the result follows the input's dtype.
    const auto [packed, scales, biases] = quantize(randomArray({16, 64}, 3), 64, 4);
    const array x = astype(randomArray({2, 3, 64}, 4), bfloat16);
    const array y = quantized_matmul(x, packed, scales, biases, true, 64, 4);
    EXPECT_EQ(y.shape(), (Shape{2, 3, 16}));
    EXPECT_EQ(y.dtype(), float32); // float32 scales widen a bfloat16 input
    // The untransposed form multiplies by W itself.
    const auto [pk, sk, bk] = quantize(randomArray({64, 32}, 5), 32, 8);
    const array xs = randomArray({2, 64}, 6);
    EXPECT_TRUE(allClose(quantized_matmul(xs, pk, sk, bk, false, 32, 8),
                         matmul(xs, dequantize(pk, sk, bk, 32, 8)), 1e-4f));
}

// Several matrices against one input in one job give exactly what one call per matrix gives,
// on the wide kernels and on the fallbacks (narrower kernels, several input rows, a width the
// wide kernels do not take).
TEST(Quantize, SharedInputProductsEqualOneProductPerMatrix) {
    for (int width : {512, 0}) {
        const VectorWidthLimit limit(width);
        for (int bits : {4, 8}) {
            for (std::int64_t K : {256, 320}) {
                std::vector<QuantizedMatrix> matrices;
                for (std::int64_t rows : {72, 40, 8}) { // row counts that split pieces unevenly
                    const auto [w, s, b] = quantize(
                        astype(randomArray({rows, K}, static_cast<std::uint32_t>(rows + bits)),
                               bfloat16),
                        64, bits);
                    matrices.push_back({w, s, b});
                }
                for (std::int64_t inputRows : {1, 3}) {
                    const array x = astype(randomArray({1, inputRows, K}, 21), bfloat16);
                    const std::vector<array> together =
                        quantized_matmul_shared(x, matrices, 64, bits);
                    ASSERT_EQ(together.size(), matrices.size());
                    for (std::size_t i = 0; i < matrices.size(); ++i) {
                        const array alone = quantized_matmul(x, matrices[i].w, matrices[i].scales,
                                                             matrices[i].biases, true, 64, bits);
                        EXPECT_EQ(together[i].shape(), alone.shape());
                        EXPECT_EQ(together[i].dtype(), alone.dtype());
                        EXPECT_EQ(together[i].to_vector<float>(), alone.to_vector<float>())
                            << "matrix " << i << ", " << bits << " bits, K " << K << ", input rows "
                            << inputRows << ", vector width " << width;
                    }
                }
            }
        }
    }
}

// Output rows of one prepared input computed in any ranges give exactly the values of one
// quantized_matmul call, for every setting and kernel; a row unpacked alone is dequantize's row.
TEST(Quantize, RowsOfAPreparedInputEqualTheWholeProduct) {
    const std::int64_t K = 256, N = 75;
    const std::pair<std::int64_t, std::int64_t> ranges[] = {{0, 9}, {9, 10}, {10, 64}, {64, 75}};
    for (int width : {512, 256, 0}) {
        const VectorWidthLimit limit(width);
        for (int bits : {2, 3, 4, 5, 6, 8}) {
            for (int group : {32, 64, 128}) {
                SCOPED_TRACE(::testing::Message()
                             << bits << " bits, groups of " << group << ", vector width " << width);
                const auto [w, s, b] = quantize(
                    astype(randomArray({N, K}, static_cast<std::uint32_t>(bits * group)), bfloat16),
                    group, bits);
                const array x = randomArray({1, K}, 5);
                const PackedMatrix matrix = packed_matrix(w, s, b, group, bits);
                GemvInput input;
                input.prepare(x.data<float>(), K, group, bits);
                std::vector<float> rows(static_cast<std::size_t>(N));
                for (const auto& [begin, end] : ranges)
                    gemv_rows(matrix, input, rows.data(), begin, end);
                EXPECT_EQ(rows, quantized_matmul(x, w, s, b, true, group, bits).to_vector<float>());

                std::vector<float> row(static_cast<std::size_t>(K));
                dequantize_row(matrix, 7, row.data());
                EXPECT_EQ(astype(array(row, {1, K}), bfloat16).to_vector<float>(),
                          slice(dequantize(w, s, b, group, bits), 0, 7, 8).to_vector<float>());
            }
        }
    }
    const auto [w, s, b] = quantize(randomArray({8, 128}, 3), 64, 4);
    EXPECT_THROW(packed_matrix(w, s, astype(b, bfloat16), 64, 4), TensorError);
    EXPECT_THROW(packed_matrix(transpose(w), s, b, 64, 4), TensorError);
}

TEST(Quantize, DecodeStepsRunFromTheBufferCache) {
    const auto [packed, scales, biases] =
        quantize(astype(randomArray({96, 128}, 12), bfloat16), 64, 4);
    const array x = astype(randomArray({1, 128}, 13), bfloat16);
    auto step = [&] {
        return softmax(quantized_matmul(fast::rms_norm(x, std::nullopt, 1e-6f), packed, scales,
                                        biases, true, 64, 4),
                       -1);
    };
    step();
    const std::size_t warm = get_system_allocation_count();
    for (int i = 0; i < 5; ++i)
        step();
    EXPECT_EQ(get_system_allocation_count(), warm);
}

TEST(Quantize, RejectsInconsistentSettingsAndShapes) {
    const array w = randomArray({4, 64}, 8);
    EXPECT_THROW(quantize(w, 48, 4), TensorError);
    EXPECT_THROW(quantize(w, 64, 7), TensorError);
    EXPECT_THROW(quantize(randomArray({4, 96}, 1), 64, 4), TensorError);
    const auto [packed, scales, biases] = quantize(w, 64, 4);
    EXPECT_THROW(dequantize(packed, scales, biases, 64, 8),
                 TensorError); // words imply a different width
    EXPECT_THROW(dequantize(packed, scales, biases, 32, 4),
                 TensorError); // scales imply a different group
    EXPECT_THROW(dequantize(astype(packed, int32), scales, biases, 64, 4), TensorError);
    EXPECT_THROW(quantized_matmul(randomArray({1, 32}, 2), packed, scales, biases), TensorError);
}

} // namespace
} // namespace vell::tensor
