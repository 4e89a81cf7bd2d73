// Canonical equality and hashing run for every text field of every record comparison, so the
// common inputs (ASCII and text already in NFC) must stay cheap. The decomposed cases show the
// cost of the slow path for comparison.
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/LocalizedSearch.hpp"
#include "VellCore/Text/Normalization.hpp"

#include <benchmark/benchmark.h>
#include <string>

namespace {

std::string repeat(const std::string& piece, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) {
        out += piece;
    }
    return out;
}

// About 4 KB each: a paragraph of a note or a short transcript.
const std::string ascii = repeat("The quick brown fox jumps over the lazy dog. ", 4096);
const std::string composed = repeat("Caf\u00E9 cr\u00E8me br\u00FBl\u00E9e, \uD55C\uAE00. ", 4096);
const std::string decomposed = vell::text::toNFD(composed);

void equalCopies(benchmark::State& state, const std::string& text) {
    const std::string copy = text; // distinct buffers, so no pointer shortcut applies
    for (auto _ : state) {
        benchmark::DoNotOptimize(vell::text::canonicallyEqual(text, copy));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void unequalLastByte(benchmark::State& state, const std::string& text) {
    std::string other = text;
    other.back() = 'x';
    for (auto _ : state) {
        benchmark::DoNotOptimize(vell::text::canonicallyEqual(text, other));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void hash(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(vell::text::canonicalHash(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void shortFieldEqual(benchmark::State& state) {
    const std::string a = "Weekly sync";
    const std::string b = "Weekly sync!";
    for (auto _ : state) {
        benchmark::DoNotOptimize(vell::text::canonicallyEqual(a, b));
    }
}

void countGraphemes(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(vell::text::graphemeCount(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void searchMissing(benchmark::State& state, const std::string& text) {
    const vell::text::Locale locale("en_US");
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            vell::text::localizedCaseInsensitiveContains(text, "Zebra", locale));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK_CAPTURE(equalCopies, ascii, ascii);
BENCHMARK_CAPTURE(equalCopies, composed, composed);
BENCHMARK_CAPTURE(unequalLastByte, ascii, ascii);
BENCHMARK_CAPTURE(unequalLastByte, composed, composed);
BENCHMARK_CAPTURE(unequalLastByte, decomposed, decomposed);
BENCHMARK_CAPTURE(hash, ascii, ascii);
BENCHMARK_CAPTURE(hash, composed, composed);
BENCHMARK_CAPTURE(hash, decomposed, decomposed);
BENCHMARK(shortFieldEqual);
BENCHMARK_CAPTURE(countGraphemes, ascii, ascii);
BENCHMARK_CAPTURE(countGraphemes, composed, composed);
BENCHMARK_CAPTURE(searchMissing, ascii, ascii);
BENCHMARK_CAPTURE(searchMissing, composed, composed);
