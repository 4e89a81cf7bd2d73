#pragma once

#include "VellTensor/Core/Array.hpp"
#include "VellTensor/Core/TensorError.hpp"

#include <string>
#include <unordered_map>
#include <utility>

namespace vell::tensor {

// A weight file that cannot be read: missing, truncated, or with a header that does not
// describe its contents. The message names the file and the first problem found.
class SafetensorsError : public TensorError {
public:
    using TensorError::TensorError;
};

using SafetensorsLoad =
    std::pair<std::unordered_map<std::string, array>, std::unordered_map<std::string, std::string>>;

// Reads a safetensors file: an 8-byte little-endian header length, a JSON header
// {name: {"dtype", "shape", "data_offsets": [begin, end]}, "__metadata__": {text: text}} and
// the data. The file is memory-mapped and tensors are views of the mapping (copied only when
// an element would be misaligned). Every length, offset and size is checked against the file
// before any byte of data is touched; shapes must address their bytes in 64 bits (an empty axis
// included), no two tensors may share a byte of data or a name. Dtypes: F32, F16, BF16, U32,
// I32, I64, BOOL.
SafetensorsLoad load_safetensors(const std::string& path);

// Callable from any thread.

// Writes the tensors (contiguous copies, in name order) and the metadata, replacing `path`
// atomically.
void save_safetensors(const std::string& path,
                      const std::unordered_map<std::string, array>& tensors,
                      const std::unordered_map<std::string, std::string>& metadata = {});

} // namespace vell::tensor
