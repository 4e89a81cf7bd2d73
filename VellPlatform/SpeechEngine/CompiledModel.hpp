#pragma once

// A compiled model of the platform's neural runtime, as the adapters see it: what it declares
// about its inputs and outputs, and one prediction on named inputs. The tensors are plain
// values (element type, shape, strides and the raw bytes); reading and writing their elements
// is the callers' business, so every backend hands over the same thing.

#include "VellCore/Concurrency/Task.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vell::platform {

// Which processors a compiled model may use.
enum class ComputeUnits { cpuOnly, cpuAndGPU, cpuAndNeuralEngine, all };

enum class TensorElementType { float16, float32, float64, int32 };

constexpr std::size_t elementSize(TensorElementType type) {
    switch (type) {
    case TensorElementType::float16:
        return 2;
    case TensorElementType::float32:
    case TensorElementType::int32:
        return 4;
    case TensorElementType::float64:
        return 8;
    }
    return 4;
}

// A multi-dimensional array: element (i0, i1, ...) lies at element offset sum(ik * strides[k])
// of `buffer`. The runtime may hand out strides that are not the contiguous ones.
struct MultiArray {
    TensorElementType elementType = TensorElementType::float32;
    std::vector<std::int64_t> shape;
    std::vector<std::int64_t> strides; // in elements
    std::vector<std::byte> buffer;

    // A zero-filled, contiguous (row-major) array.
    static MultiArray zeros(TensorElementType type, std::vector<std::int64_t> shape) {
        MultiArray array;
        array.elementType = type;
        array.strides.assign(shape.size(), 1);
        std::int64_t count = 1;
        for (std::size_t k = shape.size(); k-- > 0;) {
            array.strides[k] = count;
            count *= shape[k];
        }
        array.shape = std::move(shape);
        array.buffer.resize(static_cast<std::size_t>(count) * elementSize(type));
        return array;
    }

    std::int64_t elementCount() const {
        std::int64_t count = 1;
        for (std::int64_t dimension : shape) {
            count *= dimension;
        }
        return count;
    }
    // Elements the buffer holds, whatever the shape says.
    std::int64_t bufferElementCount() const {
        return static_cast<std::int64_t>(buffer.size() / elementSize(elementType));
    }
};

// A model input or output value. Models may also produce values that are no arrays.
using FeatureValue = std::variant<MultiArray, std::int64_t, double, std::string>;
using FeatureMap = std::map<std::string, FeatureValue>;

// What a model declares about one input or output array: its shape (possibly with flexible
// dimensions the runtime resolves) and its element type.
struct MultiArrayConstraint {
    std::vector<std::int64_t> shape;
    TensorElementType dataType = TensorElementType::float32;
};

struct FeatureDescription {
    std::string name;
    // Absent for a feature that is not an array.
    std::optional<MultiArrayConstraint> multiArrayConstraint;
};

struct ModelDescription {
    std::vector<FeatureDescription> inputs;
    std::vector<FeatureDescription> outputs;

    const FeatureDescription* input(const std::string& name) const {
        for (const FeatureDescription& description : inputs) {
            if (description.name == name) {
                return &description;
            }
        }
        return nullptr;
    }
};

// How one prediction runs; passed unchanged to the runtime.
struct PredictionOptions {
    ComputeUnits computeUnits = ComputeUnits::all;
    friend bool operator==(const PredictionOptions&, const PredictionOptions&) = default;
};

// A loaded compiled model. Any thread; the runtime serialises what it must.
class CompiledModel {
public:
    virtual ~CompiledModel() = default;
    virtual ModelDescription description() const = 0;
    // The outputs by name. Throws the runtime's error when the inputs do not fit the model or
    // the prediction fails.
    virtual Task<FeatureMap> predict(FeatureMap inputs, PredictionOptions options) = 0;
};

} // namespace vell::platform
