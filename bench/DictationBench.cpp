// Joining the texts of a long recording's chunks: each seam must cost what its overlap costs,
// not what the transcript so far costs, so the time per chunk stays flat as recordings grow.
#include "VellCore/Dictation/SnippetExpander.hpp"
#include "VellCore/Dictation/TranscriptChunkJoiner.hpp"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

// `count` chunks of about 40 words (or 60 characters), each starting with the last few words
// (or characters) of the one before, as overlapping audio chunks are recognised.
std::vector<std::string> chunks(std::size_t count, bool spaced) {
    const std::vector<std::string> words =
        spaced ? std::vector<std::string>{"the ", "meeting ", "moved ",  "to ",      "Thursday, ",
                                          "and ", "budget ",  "review ", "follows. "}
               : std::vector<std::string>{"\u4F1A\u8BAE", "\u6539\u5230", "\u661F\u671F\u56DB",
                                          "\u9884\u7B97", "\u5BA1\u67E5", "\u3002"};
    std::vector<std::string> out;
    std::size_t next = 0;
    std::string previousTail;
    for (std::size_t i = 0; i < count; ++i) {
        std::string chunk = previousTail;
        std::string tail;
        for (std::size_t j = 0; j < (spaced ? 40u : 25u); ++j) {
            const std::string& word = words[next++ % words.size()];
            chunk += word;
            tail = j % 4 == 0 ? word : tail + word;
        }
        previousTail = tail;
        out.push_back(chunk);
    }
    return out;
}

void joinChunks(benchmark::State& state, bool spaced) {
    const std::vector<std::string> texts = chunks(static_cast<std::size_t>(state.range(0)), spaced);
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    for (auto _ : state) {
        benchmark::DoNotOptimize(vell::TranscriptChunkJoiner::join(views, 24));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_JoinSpacedTranscript(benchmark::State& state) {
    joinChunks(state, true);
}
void BM_JoinUnspacedTranscript(benchmark::State& state) {
    joinChunks(state, false);
}

// Ten to a thousand chunks (a minute to three hours at 14 s a chunk): items per second should
// barely move.
BENCHMARK(BM_JoinSpacedTranscript)->RangeMultiplier(10)->Range(10, 1000);
BENCHMARK(BM_JoinUnspacedTranscript)->RangeMultiplier(10)->Range(10, 1000);

// Expanding one dictation against a user's whole snippet list: one scan of the text by the
// tree of triggers, whatever the number of snippets (under 5 ms for 1,000 snippets on 2,000
// characters; the alternation of regular expressions it replaced took 456 ms).
std::vector<vell::Snippet> snippetList(std::size_t count) {
    std::vector<vell::Snippet> snippets;
    for (std::size_t i = 0; i < count; ++i) {
        snippets.push_back(vell::Snippet::make(
            vell::UUID::random(), "sign off number " + std::to_string(i),
            "Best regards " + std::to_string(i), vell::Date(static_cast<double>(i))));
    }
    return snippets;
}

void BM_ExpandSnippets(benchmark::State& state) {
    const vell::SnippetExpander expander(snippetList(static_cast<std::size_t>(state.range(0))));
    std::string text;
    while (text.size() < 2000) {
        text += "thanks for the notes, see you Thursday and sign off number 7 today. ";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(expander.expand(text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_BuildSnippetExpander(benchmark::State& state) {
    const std::vector<vell::Snippet> snippets =
        snippetList(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vell::SnippetExpander(snippets));
    }
}

BENCHMARK(BM_ExpandSnippets)->RangeMultiplier(10)->Range(10, 1000);
BENCHMARK(BM_BuildSnippetExpander)->RangeMultiplier(10)->Range(10, 1000);

} // namespace
