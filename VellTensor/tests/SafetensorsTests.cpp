#include "VellTensor/IO/Safetensors.hpp"
#include "VellTensor/tests/TestSupport.hpp"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vell::tensor {
namespace {

namespace fs = std::filesystem;

class Safetensors : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("vell-safetensors-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A file made of a header length field, a header text and raw data bytes.
    std::string writeRaw(const std::string& header, const std::string& data,
                         std::int64_t declaredLength = -1) {
        const std::string path = (folder_ / "raw.safetensors").string();
        std::ofstream out(path, std::ios::binary);
        std::uint64_t n =
            declaredLength < 0 ? header.size() : static_cast<std::uint64_t>(declaredLength);
        for (int i = 0; i < 8; ++i)
            out.put(static_cast<char>((n >> (8 * i)) & 0xff));
        out << header << data;
        return path;
    }

    fs::path folder_;
};

TEST_F(Safetensors, RoundTripKeepsEveryDtypeShapeAndMetadata) {
    const std::unordered_map<std::string, array> tensors{
        {"model.embed_tokens.weight", testing::randomArray({3, 4}, 1)},
        {"layers.0.norm.weight", astype(testing::randomArray({5}, 2), bfloat16)},
        {"half", astype(testing::randomArray({2, 2}, 3), float16)},
        {"packed", array::from_vector<std::uint32_t>({0x76543210u, 0xFEDCBA98u}, {1, 2})},
        {"ids", array::from_vector<std::int32_t>({-1, 7, 9}, {3})},
        {"positions", array::from_vector<std::int64_t>({1LL << 40}, {1})},
        {"mask", array({1, 0, 1}, {3}, bool_)},
        {"scalar", array(2.5f)},
        {"empty", zeros({0, 3})},
        {"transposed", transpose(testing::randomArray({2, 3}, 4))},
    };
    const std::string path = (folder_ / "model.safetensors").string();
    save_safetensors(path, tensors, {{"format", "mlx"}});
    const auto [loaded, metadata] = load_safetensors(path);
    EXPECT_EQ(metadata, (std::unordered_map<std::string, std::string>{{"format", "mlx"}}));
    ASSERT_EQ(loaded.size(), tensors.size());
    for (const auto& [name, tensor] : tensors) {
        const array& back = loaded.at(name);
        EXPECT_EQ(back.dtype(), tensor.dtype()) << name;
        EXPECT_EQ(back.shape(), tensor.shape()) << name;
        EXPECT_EQ(astype(back, float32).to_vector<float>(),
                  astype(tensor, float32).to_vector<float>())
            << name;
    }
    EXPECT_EQ(loaded.at("positions").to_vector<std::int64_t>()[0], 1LL << 40);
    // Tensors outlive the loader's own handles: the mapping stays with the arrays.
    const array kept = loaded.at("packed");
    fs::remove(path);
    EXPECT_EQ(kept.to_vector<std::uint32_t>()[1], 0xFEDCBA98u);
}

TEST_F(Safetensors, MisalignedDataIsCopiedAndBoolBytesAreNormalised) {
    // Header of odd length: the float data starts at an address that is not 4-byte aligned.
    const std::string header =
        R"({"x":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},"b":{"dtype":"BOOL","shape":[2],"data_offsets":[8,10]}} )";
    ASSERT_NE((8 + header.size()) % 4, 0u);
    float values[2] = {1.5f, -3.0f};
    std::string data(reinterpret_cast<const char*>(values), 8);
    data += std::string("\x00\x07", 2);
    const auto [loaded, metadata] = load_safetensors(writeRaw(header, data));
    EXPECT_EQ(loaded.at("x").to_vector<float>(), (std::vector<float>{1.5f, -3.0f}));
    EXPECT_EQ(loaded.at("b").to_vector<bool>(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(metadata.empty());
}

TEST_F(Safetensors, MalformedFilesFailWithAClearError) {
    const std::string good = R"({"w":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})";
    const std::string eight(8, '\0');
    struct Case {
        const char* what;
        std::string header;
        std::string data;
        std::int64_t declaredLength;
        const char* message;
    };
    const Case cases[] = {
        {"length beyond the file", good, eight, 4096, "exceeds the file size"},
        {"not JSON", "{\"w\":", eight, -1, "not valid JSON"},
        {"not an object", "[1,2]", eight, -1, "not a JSON object"},
        {"unknown dtype", R"({"w":{"dtype":"F64","shape":[1],"data_offsets":[0,8]}})", eight, -1,
         "unsupported dtype F64"},
        {"no dtype", R"({"w":{"shape":[2],"data_offsets":[0,8]}})", eight, -1, "has no dtype"},
        {"negative extent", R"({"w":{"dtype":"F32","shape":[-2],"data_offsets":[0,8]}})", eight, -1,
         "not a non-negative integer"},
        {"offsets reversed", R"({"w":{"dtype":"F32","shape":[0],"data_offsets":[8,0]}})", eight, -1,
         "outside the data section"},
        {"data past the end", R"({"w":{"dtype":"F32","shape":[4],"data_offsets":[0,16]}})", eight,
         -1, "outside the data section"},
        {"size does not match shape", R"({"w":{"dtype":"F32","shape":[3],"data_offsets":[0,8]}})",
         eight, -1, "bytes of data for shape [3]"},
        {"overflowing shape",
         R"({"w":{"dtype":"F32","shape":[4294967296,4294967296,16],"data_offsets":[0,8]}})", eight,
         -1, "too large"},
        {"one offset", R"({"w":{"dtype":"F32","shape":[2],"data_offsets":[0]}})", eight, -1,
         "data_offsets [begin, end]"},
        // An empty axis makes no bytes, but the other extents still make the strides.
        {"empty axis beside huge ones",
         R"({"w":{"dtype":"F32","shape":[0,4294967296,4294967296,16],"data_offsets":[0,0]}})",
         eight, -1, "tensor \"w\" has a shape too large to address"},
        {"empty axis, strides past 64 bits in bytes",
         R"({"w":{"dtype":"F32","shape":[0,4611686018427387904],"data_offsets":[0,0]}})", eight, -1,
         "tensor \"w\" has a shape too large to address"},
        {"extent past 63 bits",
         R"({"w":{"dtype":"BOOL","shape":[9223372036854775808],"data_offsets":[0,0]}})", eight, -1,
         "tensor \"w\" has a shape too large to address"},
        {"ranges overlap",
         R"({"a":{"dtype":"F32","shape":[1],"data_offsets":[0,4]},"b":{"dtype":"F32","shape":[1],"data_offsets":[2,6]}})",
         eight, -1, "tensor \"b\" data [2, 6) overlaps tensor \"a\" data [0, 4)"},
        {"one range under two tensors",
         R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},"b":{"dtype":"I32","shape":[2],"data_offsets":[0,8]}})",
         eight, -1, "tensor \"b\" data [0, 8) overlaps tensor \"a\" data [0, 8)"},
        {"range inside a longer one",
         R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},"b":{"dtype":"F32","shape":[0],"data_offsets":[0,0]},"c":{"dtype":"BOOL","shape":[1],"data_offsets":[2,3]}})",
         eight, -1, "tensor \"c\" data [2, 3) overlaps tensor \"a\" data [0, 8)"},
        {"a name given twice",
         R"({"w":{"dtype":"F32","shape":[1],"data_offsets":[0,4]},"w":{"dtype":"F32","shape":[1],"data_offsets":[4,8]}})",
         eight, -1, "tensor \"w\" is named twice"},
        {"metadata not text", R"({"__metadata__":{"n":1}})", "", -1, "is not text"},
    };
    for (const Case& c : cases) {
        const std::string path = writeRaw(c.header, c.data, c.declaredLength);
        try {
            load_safetensors(path);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const SafetensorsError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.what << ": " << error.what();
            EXPECT_EQ(std::string(error.what()).rfind(path, 0), 0u) << "the message names the file";
        }
    }
    // Files too short for the length field, and files that do not exist.
    const std::string shortFile = (folder_ / "short.safetensors").string();
    std::ofstream(shortFile) << "abc";
    EXPECT_THROW(load_safetensors(shortFile), SafetensorsError);
    EXPECT_THROW(load_safetensors((folder_ / "absent.safetensors").string()), SafetensorsError);
    EXPECT_THROW(load_safetensors(folder_.string()), SafetensorsError);
}

// Ranges that only touch, and empty tensors at any offset (even inside another's range), share
// no byte.
TEST_F(Safetensors, AdjacentRangesAndEmptyTensorsLoad) {
    const std::string header =
        R"({"a":{"dtype":"F32","shape":[1],"data_offsets":[0,4]},"b":{"dtype":"F32","shape":[1],"data_offsets":[4,8]},)"
        R"("e1":{"dtype":"F32","shape":[0,3],"data_offsets":[4,4]},"e2":{"dtype":"I64","shape":[2,0],"data_offsets":[4,4]},)"
        R"("e3":{"dtype":"F32","shape":[0],"data_offsets":[2,2]},"__metadata__":{"a":"b"}})";
    const float values[2] = {1.0f, 2.0f};
    const auto [loaded, metadata] =
        load_safetensors(writeRaw(header, std::string(reinterpret_cast<const char*>(values), 8)));
    EXPECT_EQ(loaded.size(), 5u);
    EXPECT_EQ(loaded.at("b").to_vector<float>(), (std::vector<float>{2.0f}));
    EXPECT_EQ(loaded.at("e2").shape(), (Shape{2, 0}));
    EXPECT_EQ(metadata.at("a"), "b");
}

} // namespace
} // namespace vell::tensor
