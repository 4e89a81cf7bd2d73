// Verification: IntegrityVerifier::sha256 over a 256 MiB file in the page cache, next to
// OpenSSL's SHA-256 over the same bytes in memory (the ceiling). Downloads: a 1 GiB sparse file
// served on 127.0.0.1, read through CurlByteStreamer (bounded buffer, coroutine reader) next to
// a plain libcurl transfer that discards the bytes (the loopback's ceiling).

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/testing/LoopbackServer.hpp"
#include "VellModelStore/Integrity/IntegrityVerifier.hpp"
#include "VellModelStore/Network/CurlByteStreamer.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t verifyBytes = 256u << 20;
constexpr std::size_t downloadBytes = 1u << 30;

const fs::path& benchFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "vell-modelstore-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        std::atexit([] {
            std::error_code e;
            fs::remove_all(benchFolder(), e);
        });
        return fs::path(pattern);
    }();
    return folder;
}

const std::vector<unsigned char>& randomBytes() {
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> data(verifyBytes);
        std::mt19937_64 generator(42);
        for (std::size_t i = 0; i < data.size(); i += 8) {
            const auto value = generator();
            std::memcpy(data.data() + i, &value, 8);
        }
        return data;
    }();
    return bytes;
}

const fs::path& modelFile() {
    static const fs::path path = [] {
        const fs::path file = benchFolder() / "model.bin";
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(randomBytes().data()),
                  static_cast<std::streamsize>(verifyBytes));
        return file;
    }();
    return path;
}

void BM_VerifyFileSHA256(benchmark::State& state) {
    const auto& file = modelFile();
    (void)vell::IntegrityVerifier::sha256(file); // warm the page cache
    for (auto _ : state) {
        benchmark::DoNotOptimize(vell::IntegrityVerifier::sha256(file));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * verifyBytes));
}
BENCHMARK(BM_VerifyFileSHA256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawSHA256InMemory(benchmark::State& state) {
    const auto& data = randomBytes();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * verifyBytes));
}
BENCHMARK(BM_RawSHA256InMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Serves a sparse file of `downloadBytes` at /model.bin.
class LocalServer {
public:
    LocalServer() {
        const fs::path file = benchFolder() / "sparse.bin";
        { std::ofstream out(file, std::ios::binary); }
        fs::resize_file(file, downloadBytes);
        server.Get("/model.bin", [file](const httplib::Request&, httplib::Response& response) {
            auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
            response.set_content_provider(
                downloadBytes, "application/octet-stream",
                [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    static thread_local std::vector<char> buffer(1 << 20);
                    in->seekg(static_cast<std::streamoff>(offset));
                    const std::size_t count = std::min(length, buffer.size());
                    in->read(buffer.data(), static_cast<std::streamsize>(count));
                    return sink.write(buffer.data(), count);
                });
        });
        port = vell::testing::serveOnLoopback(server, thread);
    }
    ~LocalServer() {
        server.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/model.bin"; }

private:
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

LocalServer& localServer() {
    static LocalServer server;
    return server;
}

vell::Task<std::int64_t> drain(vell::CurlByteStreamer& streamer, vell::URL url) {
    auto response = co_await streamer.stream(url, 0);
    std::int64_t total = 0;
    while (auto chunk = co_await response.bytes.next()) {
        total += static_cast<std::int64_t>(chunk->size());
    }
    co_return total;
}

void BM_DownloadThroughStreamer(benchmark::State& state) {
    vell::CurlByteStreamer::Settings settings;
    settings.allowedProtocols = "http";
    settings.receiveBufferBytes = state.range(0);
    vell::CurlByteStreamer streamer(settings);
    const auto url = *vell::URL::parse(localServer().url());
    for (auto _ : state) {
        const auto total = vell::blockingWait(drain(streamer, url));
        if (total != static_cast<std::int64_t>(downloadBytes))
            state.SkipWithError("short download");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * downloadBytes));
}
// Argument: libcurl's receive buffer, the largest chunk handed to the reader.
BENCHMARK(BM_DownloadThroughStreamer)
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->Arg(512 << 10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

std::size_t discard(char*, std::size_t size, std::size_t count, void* total) {
    *static_cast<std::size_t*>(total) += size * count;
    return size * count;
}

void BM_DownloadPlainLibcurl(benchmark::State& state) {
    const std::string url = localServer().url();
    for (auto _ : state) {
        CURL* easy = curl_easy_init();
        std::size_t total = 0;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &total);
        curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        if (total != downloadBytes)
            state.SkipWithError("short download");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * downloadBytes));
}
BENCHMARK(BM_DownloadPlainLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
