#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Ops/FFT.hpp"
#include "VellTensor/tests/TestSupport.hpp"

namespace vell::tensor {
namespace {

// Direct DFT of x zero-filled or cut to n points, bins 0 … n/2.
std::vector<complex64_t> dft(std::vector<float> x, int n) {
    x.resize(static_cast<std::size_t>(n), 0.0f);
    std::vector<complex64_t> out;
    for (int k = 0; k <= n / 2; ++k) {
        double re = 0, im = 0;
        for (int t = 0; t < n; ++t) {
            const double angle = -2.0 * M_PI * k * t / n;
            re += x[static_cast<std::size_t>(t)] * std::cos(angle);
            im += x[static_cast<std::size_t>(t)] * std::sin(angle);
        }
        out.push_back({static_cast<float>(re), static_cast<float>(im)});
    }
    return out;
}

TEST(FFT, RfftMatchesTheDirectTransform) {
    struct Case {
        int length, n;
    };
    // 400 samples zero-filled to 512 (the recogniser's frames), odd lengths, truncation.
    const Case cases[] = {{512, 512}, {400, 512}, {7, 7}, {9, 6}, {1, 1}};
    for (const Case& c : cases) {
        const array x = testing::randomArray({2, c.length}, static_cast<std::uint32_t>(c.length));
        const array X = fft::rfft(x, c.n, -1);
        ASSERT_EQ(X.shape(), (Shape{2, c.n / 2 + 1}));
        ASSERT_EQ(X.dtype(), complex64);
        const auto got = X.to_vector<complex64_t>();
        const auto xv = x.to_vector<float>();
        for (int row = 0; row < 2; ++row) {
            const auto expected = dft(
                std::vector<float>(xv.begin() + row * c.length, xv.begin() + (row + 1) * c.length),
                c.n);
            for (std::size_t k = 0; k < expected.size(); ++k) {
                const auto& g = got[static_cast<std::size_t>(row) * expected.size() + k];
                EXPECT_NEAR(g.re, expected[k].re, 1e-3) << c.n << " bin " << k;
                EXPECT_NEAR(g.im, expected[k].im, 1e-3) << c.n << " bin " << k;
            }
        }
    }
}

TEST(FFT, OtherAxesAndPowerSpectrum) {
    const array x = testing::randomArray({8, 3}, 90);
    const array alongRows = fft::rfft(x, -1, 0);
    EXPECT_EQ(alongRows.shape(), (Shape{5, 3}));
    const array viaTranspose = transpose(fft::rfft(transpose(x), -1, -1));
    EXPECT_TRUE(testing::allClose(real(alongRows), real(viaTranspose)));
    EXPECT_TRUE(testing::allClose(imag(alongRows), imag(viaTranspose)));
    // A cosine at bin 4 of 32 points has all its power there: |X|² = (32/2)².
    std::vector<float> wave;
    for (int t = 0; t < 32; ++t)
        wave.push_back(std::cos(2.0f * static_cast<float>(M_PI) * 4 * t / 32));
    const auto power = square(abs(fft::rfft(array(wave, {32})))).to_vector<float>();
    EXPECT_NEAR(power[4], 256.0f, 1e-2);
    EXPECT_NEAR(power[3], 0.0f, 1e-4);
    EXPECT_THROW(fft::rfft(x, 0), TensorError);
}

} // namespace
} // namespace vell::tensor
