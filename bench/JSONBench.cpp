// Encoding and decoding a page of records, as the store does when it reads or writes payloads.
#include "VellCore/JSON/JSON.hpp"

#include <benchmark/benchmark.h>

namespace vell {
namespace {

struct Moment {
    double seconds = 0;
    std::string text;
};
void encode(JSONEncoder& e, const Moment& v) {
    e.field("seconds", v.seconds);
    e.field("text", v.text);
}
void decode(const JSONDecoder& d, Moment& v) {
    d.field("seconds", v.seconds);
    d.field("text", v.text);
}

struct Record {
    UUID id;
    std::string title;
    Date createdAt;
    std::optional<Date> editedAt;
    std::int64_t revision = 0;
    std::vector<Moment> moments;
    URL audioURL;
};
void encode(JSONEncoder& e, const Record& v) {
    e.field("id", v.id);
    e.field("title", v.title);
    e.field("createdAt", v.createdAt);
    e.field("editedAt", v.editedAt);
    e.field("revision", v.revision);
    e.field("moments", v.moments);
    e.field("audioURL", v.audioURL);
}
void decode(const JSONDecoder& d, Record& v) {
    d.field("id", v.id);
    d.field("title", v.title);
    d.field("createdAt", v.createdAt);
    d.field("editedAt", v.editedAt);
    d.field("revision", v.revision);
    d.field("moments", v.moments);
    d.field("audioURL", v.audioURL);
}

std::vector<Record> page() {
    std::vector<Record> records;
    for (int i = 0; i < 100; ++i) {
        Record record{UUID::random(),
                      "Weekly planning / notes " + std::to_string(i),
                      Date(736250400.0 + i * 3600.25),
                      Date(736250500.5 + i),
                      i,
                      {},
                      URL::fileURL("/home/me/Vell One/Notes/" + std::to_string(i) + "/a.m4a")};
        for (int k = 0; k < 10; ++k) {
            record.moments.push_back({k * 1.5, "A sentence that somebody said, caf\xC3\xA9."});
        }
        records.push_back(std::move(record));
    }
    return records;
}

void encodePage(benchmark::State& state) {
    const auto records = page();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = encodeJSON(records);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(encodePage);

void decodePage(benchmark::State& state) {
    const std::string text = encodeJSON(page());
    for (auto _ : state) {
        auto records = decodeJSON<std::vector<Record>>(text);
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}
BENCHMARK(decodePage);

} // namespace
} // namespace vell
