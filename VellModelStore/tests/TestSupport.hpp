#pragma once

// Small fixtures shared by the model store's tests: a private temporary folder, file writing,
// manifests built from a few fields, and waiting for events (VellCore/testing/Waiting.hpp).

#include "VellCore/Concurrency/AsyncStream.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Models/ModelManifest.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellCore/testing/Waiting.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vell::modelstore_test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
using vell::testing::TemporaryFolder;

// Writes `contents` to `path`, creating its parent folders.
void writeFile(const std::filesystem::path& path, std::string_view contents);
std::string readFile(const std::filesystem::path& path);

// The SHA-256 of `contents` as lower-case hexadecimal (computed independently of the store).
std::string sha256Hex(std::string_view contents);
// The SHA-1 of `contents`, as git names a blob by it.
std::string sha1Hex(std::string_view contents);

struct TestFile {
    std::string path;
    std::string contents;
    bool withDigest = true;
};

// A manifest of model `modelID` in the ASR category whose files are `files` (sizes and digests
// taken from their contents).
ModelManifest manifestWith(std::string modelID, const std::vector<TestFile>& files,
                           std::string assetRevision = "r1");

// Writes every file of `files` into `folder`.
void writeFiles(const std::filesystem::path& folder, const std::vector<TestFile>& files);

// Every element of `stream` until it finishes, read on the calling thread.
template <class T> std::vector<T> collect(AsyncStream<T> stream) {
    auto reader = [](AsyncStream<T> s) -> Task<std::vector<T>> {
        std::vector<T> items;
        while (auto item = co_await s.next())
            items.push_back(*item);
        co_return items;
    };
    return blockingWait(reader(std::move(stream)));
}

} // namespace vell::modelstore_test
