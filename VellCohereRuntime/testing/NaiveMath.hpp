#pragma once

// Plain double-precision reference arithmetic for the model tests: the layers written out as
// loops over rows, without the tensor library.

#include "VellTensor/Core/Array.hpp"
#include "VellTensor/NN/Module.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace vell::testing {

// Row-major rows × cols.
struct Matrix {
    std::int64_t rows = 0, cols = 0;
    std::vector<double> v;
    double& at(std::int64_t r, std::int64_t c) { return v[static_cast<std::size_t>(r * cols + c)]; }
    double at(std::int64_t r, std::int64_t c) const {
        return v[static_cast<std::size_t>(r * cols + c)];
    }
};

inline Matrix zerosMatrix(std::int64_t rows, std::int64_t cols) {
    return {rows, cols, std::vector<double>(static_cast<std::size_t>(rows * cols), 0.0)};
}

// The last two axes of an array as a matrix (leading axes of size 1 dropped).
inline Matrix toMatrix(const tensor::array& a) {
    const auto values = tensor::astype(a, tensor::float32).to_vector<float>();
    const auto cols = a.ndim() == 0 ? 1 : a.shape(-1);
    Matrix m{static_cast<std::int64_t>(values.size()) / cols, cols, {}};
    m.v.assign(values.begin(), values.end());
    return m;
}

inline Matrix parameter(const tensor::nn::Module& module, const std::string& path) {
    const auto* p = module.parameter(path);
    if (!p) {
        throw std::runtime_error("no parameter " + path);
    }
    return toMatrix(*p);
}

// x · Wᵀ + b with W [out, in] and b [out] (b may be empty).
inline Matrix linear(const Matrix& x, const Matrix& w, const Matrix* b = nullptr) {
    Matrix y = zerosMatrix(x.rows, w.rows);
    for (std::int64_t r = 0; r < x.rows; ++r) {
        for (std::int64_t o = 0; o < w.rows; ++o) {
            double sum = b ? b->v[static_cast<std::size_t>(o)] : 0.0;
            for (std::int64_t i = 0; i < x.cols; ++i) {
                sum += x.at(r, i) * w.at(o, i);
            }
            y.at(r, o) = sum;
        }
    }
    return y;
}

inline Matrix linear(const tensor::nn::Module& module, const std::string& path, const Matrix& x) {
    const Matrix w = parameter(module, path + ".weight");
    if (module.parameter(path + ".bias")) {
        const Matrix b = parameter(module, path + ".bias");
        return linear(x, w, &b);
    }
    return linear(x, w);
}

inline Matrix layerNorm(const tensor::nn::Module& module, const std::string& path, const Matrix& x,
                        double eps = 1e-5) {
    const Matrix w = parameter(module, path + ".weight");
    const Matrix b = parameter(module, path + ".bias");
    Matrix y = x;
    for (std::int64_t r = 0; r < x.rows; ++r) {
        double mean = 0, var = 0;
        for (std::int64_t c = 0; c < x.cols; ++c) {
            mean += x.at(r, c);
        }
        mean /= static_cast<double>(x.cols);
        for (std::int64_t c = 0; c < x.cols; ++c) {
            var += std::pow(x.at(r, c) - mean, 2);
        }
        var /= static_cast<double>(x.cols);
        for (std::int64_t c = 0; c < x.cols; ++c) {
            y.at(r, c) =
                (x.at(r, c) - mean) / std::sqrt(var + eps) * w.v[static_cast<std::size_t>(c)] +
                b.v[static_cast<std::size_t>(c)];
        }
    }
    return y;
}

inline Matrix added(Matrix a, const Matrix& b, double scale = 1.0) {
    for (std::size_t i = 0; i < a.v.size(); ++i) {
        a.v[i] += scale * b.v[i];
    }
    return a;
}

inline void softmaxRow(std::vector<double>& row) {
    double best = -1e300;
    for (double v : row) {
        best = std::max(best, v);
    }
    double sum = 0;
    for (double& v : row) {
        v = std::exp(v - best);
        sum += v;
    }
    for (double& v : row) {
        v /= sum;
    }
}

// Fills every parameter of a tree with seeded random values: normalisation scales near 1,
// running variances positive, everything else small.
inline void randomize(tensor::nn::Module& tree, unsigned seed, float scale = 0.3f) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, scale);
    tensor::nn::WeightMap values;
    for (const auto& [path, p] : tree.parameters()) {
        if (p.dtype() == tensor::uint32) {
            continue;
        }
        std::vector<float> data(static_cast<std::size_t>(p.size()));
        const bool positive = path.find("running_var") != std::string::npos;
        const bool nearOne = path.find("norm") != std::string::npos && path.size() >= 6 &&
                             path.compare(path.size() - 6, 6, "weight") == 0;
        for (auto& d : data) {
            d = normal(random);
            if (positive) {
                d = 0.5f + std::abs(d);
            } else if (nearOne) {
                d += 1.0f;
            }
        }
        values.emplace(path, tensor::array(data, p.shape()));
    }
    tree.update(values);
}

} // namespace vell::testing
