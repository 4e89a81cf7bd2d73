#include "VellModelStore/tests/TestSupport.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <openssl/evp.h>
#include <sstream>
#include <stdexcept>

namespace vell::modelstore_test {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

std::string hexDigest(const EVP_MD* algorithm, std::string_view contents) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(contents.data(), contents.size(), digest, &length, algorithm, nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0xF];
    }
    return text;
}

} // namespace

std::string sha256Hex(std::string_view contents) {
    return hexDigest(EVP_sha256(), contents);
}

std::string sha1Hex(std::string_view contents) {
    return hexDigest(EVP_sha1(), contents);
}

ModelManifest manifestWith(std::string modelID, const std::vector<TestFile>& files,
                           std::string assetRevision) {
    ModelManifest manifest;
    manifest.modelID = std::move(modelID);
    manifest.assetRevision = std::move(assetRevision);
    manifest.repository = "owner/model";
    manifest.repositoryRevision = "main";
    manifest.installDirectoryName = "Model-" + manifest.modelID;
    manifest.storageCategory = ModelStorageCategory::asr;
    for (const auto& spec : files) {
        ManifestFile file;
        file.path = spec.path;
        file.byteSize = static_cast<std::int64_t>(spec.contents.size());
        if (spec.withDigest) {
            file.sha256 = sha256Hex(spec.contents);
        }
        manifest.files.push_back(file);
    }
    return manifest;
}

void writeFiles(const fs::path& folder, const std::vector<TestFile>& files) {
    for (const auto& spec : files) {
        writeFile(folder / spec.path, spec.contents);
    }
}

} // namespace vell::modelstore_test
