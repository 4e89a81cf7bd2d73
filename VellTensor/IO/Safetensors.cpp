#include "VellTensor/IO/Safetensors.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace vell::tensor {

namespace {

struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Mapping {
    void* address = MAP_FAILED;
    std::size_t length = 0;
    ~Mapping() {
        if (address != MAP_FAILED)
            ::munmap(address, length);
    }
};

std::optional<Dtype> dtypeFromName(const std::string& name) {
    static const std::map<std::string, Dtype> names{
        {"F32", float32}, {"F16", float16}, {"BF16", bfloat16}, {"U32", uint32},
        {"I32", int32},   {"I64", int64},   {"BOOL", bool_}};
    const auto it = names.find(name);
    if (it == names.end())
        return std::nullopt;
    return it->second;
}

std::string nameOf(Dtype dtype) {
    switch (dtype) {
    case Dtype::float32:
        return "F32";
    case Dtype::float16:
        return "F16";
    case Dtype::bfloat16:
        return "BF16";
    case Dtype::uint32:
        return "U32";
    case Dtype::int32:
        return "I32";
    case Dtype::int64:
        return "I64";
    case Dtype::bool_:
        return "BOOL";
    default:
        throw TensorError("safetensors cannot store " + std::string(name_of(dtype)) + " arrays");
    }
}

[[noreturn]] void fail(const std::string& path, const std::string& problem) {
    throw SafetensorsError(path + ": " + problem);
}

std::uint64_t nonNegative(const nlohmann::json& value, const std::string& path,
                          const std::string& what) {
    if (!value.is_number_unsigned())
        fail(path, what + " is not a non-negative integer");
    return value.get<std::uint64_t>();
}

// The shape of a tensor entry. Every extent, and the product of all of them with an empty axis
// counted as 1 (what the row-major strides multiply out to), must address bytes in 64 bits:
// an empty axis makes no element, but the other extents still make the strides.
Shape readShape(const std::string& path, const std::string& where, const nlohmann::json& extents,
                std::uint64_t itemSize) {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    Shape shape;
    std::uint64_t span = itemSize;
    for (const auto& extent : extents) {
        const std::uint64_t e = nonNegative(extent, path, where + " shape extent");
        if (e > largest || __builtin_mul_overflow(span, std::max<std::uint64_t>(e, 1), &span) ||
            span > largest) {
            fail(path, where + " has a shape too large to address");
        }
        shape.push_back(static_cast<std::int64_t>(e));
    }
    return shape;
}

struct Entry {
    array tensor;
    std::uint64_t begin = 0; // data range, relative to the data section
    std::uint64_t end = 0;
};

// Reads one tensor entry of the header, checking it against the data section.
Entry readEntry(const std::string& path, const std::string& name, const nlohmann::json& entry,
                const std::shared_ptr<Mapping>& mapping, std::uint64_t dataStart,
                std::uint64_t dataSize) {
    const std::string where = "tensor \"" + name + "\"";
    if (!entry.is_object())
        fail(path, where + " is not described by an object");
    const auto dtypeIt = entry.find("dtype");
    const auto shapeIt = entry.find("shape");
    const auto offsetsIt = entry.find("data_offsets");
    if (dtypeIt == entry.end() || !dtypeIt->is_string())
        fail(path, where + " has no dtype");
    const std::optional<Dtype> dtype = dtypeFromName(dtypeIt->get<std::string>());
    if (!dtype)
        fail(path, where + " has the unsupported dtype " + dtypeIt->get<std::string>());
    if (shapeIt == entry.end() || !shapeIt->is_array())
        fail(path, where + " has no shape");
    if (offsetsIt == entry.end() || !offsetsIt->is_array() || offsetsIt->size() != 2) {
        fail(path, where + " needs data_offsets [begin, end]");
    }
    const std::uint64_t item = size_of(*dtype);
    const Shape shape = readShape(path, where, *shapeIt, item);
    // Within the checked span: no overflow.
    const auto count = static_cast<std::uint64_t>(shape_size(shape));
    const std::uint64_t begin = nonNegative((*offsetsIt)[0], path, where + " data offset");
    const std::uint64_t end = nonNegative((*offsetsIt)[1], path, where + " data offset");
    if (begin > end || end > dataSize) {
        fail(path, where + " data [" + std::to_string(begin) + ", " + std::to_string(end) +
                       ") lies outside the data section of " + std::to_string(dataSize) + " bytes");
    }
    if (count * item != end - begin) {
        fail(path, where + " has " + std::to_string(end - begin) + " bytes of data for shape " +
                       shape_string(shape));
    }
    auto* bytes = static_cast<std::byte*>(mapping->address) + dataStart + begin;
    if (*dtype == bool_) {
        // Any byte other than 0 and 1 is not a valid bool: normalise in a copy.
        std::vector<std::uint8_t> values(count);
        for (std::uint64_t i = 0; i < count; ++i)
            values[i] = std::to_integer<std::uint8_t>(bytes[i]) != 0;
        return {array::from_raw(values.data(), shape, bool_), begin, end};
    }
    if ((dataStart + begin) % item != 0) {
        return {array::from_raw(bytes, shape, *dtype), begin, end}; // misaligned in the file: copy
    }
    auto buffer = Buffer::wrap(bytes, end - begin, mapping);
    return {array::view(std::move(buffer), shape, row_major_strides(shape), 0, *dtype), begin, end};
}

std::string describeRange(const std::string& name, std::uint64_t begin, std::uint64_t end) {
    return "tensor \"" + name + "\" data [" + std::to_string(begin) + ", " + std::to_string(end) +
           ")";
}

// Each byte of the data section belongs to one tensor at most: a tensor whose range overlaps
// another's (or reuses it whole) would alias memory the other's reader believes its own.
void checkDisjoint(const std::string& path, std::vector<std::pair<std::string, Entry>>& entries) {
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::tie(a.second.begin, a.second.end, a.first) <
               std::tie(b.second.begin, b.second.end, b.first);
    });
    const std::pair<std::string, Entry>* previous = nullptr;
    for (const auto& current : entries) {
        const Entry& range = current.second;
        if (range.begin == range.end)
            continue; // no bytes: overlaps nothing
        if (previous && range.begin < previous->second.end) {
            fail(path,
                 describeRange(current.first, range.begin, range.end) + " overlaps " +
                     describeRange(previous->first, previous->second.begin, previous->second.end));
        }
        previous = &current;
    }
}

// The header's JSON, refusing a name given twice at its top level: the parser would keep one of
// the two entries silently.
nlohmann::json parseHeader(const std::string& path, const unsigned char* begin,
                           const unsigned char* end) {
    std::set<std::string> names;
    std::optional<std::string> repeated;
    const nlohmann::json::parser_callback_t noteNames =
        [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
            if (depth == 1 && event == nlohmann::json::parse_event_t::key && parsed.is_string() &&
                !names.insert(parsed.get<std::string>()).second && !repeated) {
                repeated = parsed.get<std::string>();
            }
            return true;
        };
    nlohmann::json header;
    try {
        header = nlohmann::json::parse(begin, end, noteNames);
    } catch (const nlohmann::json::exception& error) {
        fail(path, std::string("header is not valid JSON: ") + error.what());
    }
    if (repeated)
        fail(path, "tensor \"" + *repeated + "\" is named twice in the header");
    return header;
}

} // namespace

SafetensorsLoad load_safetensors(const std::string& path) {
    FileCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        fail(path, std::string("cannot be opened: ") + std::strerror(errno));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        fail(path, std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        fail(path, "is not a regular file");
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    if (fileSize < 8)
        fail(path, "is too short to hold a header length");
    auto mapping = std::make_shared<Mapping>();
    mapping->length = static_cast<std::size_t>(fileSize);
    // Private and writable: a caller that writes into a loaded tensor changes its own copy
    // of the page, never the file.
    mapping->address =
        ::mmap(nullptr, mapping->length, PROT_READ | PROT_WRITE, MAP_PRIVATE, file.fd, 0);
    if (mapping->address == MAP_FAILED)
        fail(path, std::string("cannot be mapped: ") + std::strerror(errno));
    const auto* base = static_cast<const unsigned char*>(mapping->address);
    std::uint64_t headerLength = 0;
    for (int i = 7; i >= 0; --i)
        headerLength = (headerLength << 8) | base[i];
    if (headerLength > fileSize - 8) {
        fail(path, "header length " + std::to_string(headerLength) + " exceeds the file size " +
                       std::to_string(fileSize));
    }
    const nlohmann::json header = parseHeader(path, base + 8, base + 8 + headerLength);
    if (!header.is_object())
        fail(path, "header is not a JSON object");
    const std::uint64_t dataStart = 8 + headerLength;
    const std::uint64_t dataSize = fileSize - dataStart;
    SafetensorsLoad result;
    std::vector<std::pair<std::string, Entry>> entries;
    for (const auto& [name, entry] : header.items()) {
        if (name == "__metadata__") {
            if (!entry.is_object())
                fail(path, "__metadata__ is not an object");
            for (const auto& [key, value] : entry.items()) {
                if (!value.is_string())
                    fail(path, "metadata \"" + key + "\" is not text");
                result.second.emplace(key, value.get<std::string>());
            }
            continue;
        }
        entries.emplace_back(name, readEntry(path, name, entry, mapping, dataStart, dataSize));
    }
    checkDisjoint(path, entries);
    for (auto& [name, entry] : entries)
        result.first.emplace(std::move(name), std::move(entry.tensor));
    return result;
}

void save_safetensors(const std::string& path,
                      const std::unordered_map<std::string, array>& tensors,
                      const std::unordered_map<std::string, std::string>& metadata) {
    const std::map<std::string, array> ordered(tensors.begin(), tensors.end());
    nlohmann::json header = nlohmann::json::object();
    std::uint64_t offset = 0;
    for (const auto& [name, tensor] : ordered) {
        if (name == "__metadata__")
            throw TensorError("\"__metadata__\" cannot name a tensor");
        header[name] = {{"dtype", nameOf(tensor.dtype())},
                        {"shape", tensor.shape()},
                        {"data_offsets", {offset, offset + tensor.nbytes()}}};
        offset += tensor.nbytes();
    }
    if (!metadata.empty())
        header["__metadata__"] = metadata;
    std::string text = header.dump();
    text.append((8 - (text.size() % 8)) % 8, ' '); // keeps the data 8-byte aligned
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    FileCloser file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
    if (file.fd < 0)
        throw SafetensorsError(temporary + ": cannot be created: " + std::strerror(errno));
    auto writeAll = [&](const void* data, std::size_t size) {
        const auto* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t written = ::write(file.fd, p, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                const std::string reason = std::strerror(errno);
                ::unlink(temporary.c_str());
                throw SafetensorsError(path + ": cannot be written: " + reason);
            }
            p += written;
            size -= static_cast<std::size_t>(written);
        }
    };
    unsigned char length[8];
    std::uint64_t n = text.size();
    for (unsigned char& byte : length) {
        byte = static_cast<unsigned char>(n & 0xff);
        n >>= 8;
    }
    writeAll(length, 8);
    writeAll(text.data(), text.size());
    for (const auto& [name, tensor] : ordered) {
        const array data = contiguous(tensor);
        if (data.nbytes() > 0)
            writeAll(data.data<std::byte>(), data.nbytes());
    }
    if (::fsync(file.fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        throw SafetensorsError(path + ": cannot be saved: " + reason);
    }
}

} // namespace vell::tensor
