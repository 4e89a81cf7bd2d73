// A note's rich text becomes its notes.md on every save: reading the editor's RTF and writing it
// as Markdown must stay linear in the document, links included. The cases are what a hostile or
// unusual document can hold: one link around a long paragraph, a long link target with deeply
// nested groups and with many runs inside it, and a long target over many paragraphs.
#include "VellCore/Notes/MarkdownWriter.hpp"
#include "VellCore/Notes/RTFReader.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string linked(const std::string& target, const std::string& body) {
    return R"({\rtf1\ansi\ansicpg1252\pard {\field{\*\fldinst{HYPERLINK ")" + target +
           R"("}}{\fldrslt )" + body + "}}}";
}

std::string repeated(const std::string& piece, std::size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

void readAndWrite(benchmark::State& state, const std::string& rtf) {
    const vell::Bytes bytes(rtf.begin(), rtf.end());
    for (auto _ : state) {
        auto reader = vell::RTFReader::make(bytes);
        vell::NoteRichText rich = reader->read();
        benchmark::DoNotOptimize(vell::MarkdownWriter::blocks(rich.paragraphs));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rtf.size()));
}

const std::string longTarget = "https://example.com/" + std::string(64 * 1024, 'p');

// A paragraph of about 1 MB inside one link with a 1 KB target.
const std::string paragraphInLink =
    linked("https://example.com/" + std::string(1000, 'p'), repeated("word ", 200000));
// 64 KB of nested groups inside a link with a 64 KB target.
const std::string groupsInLink = linked(longTarget, repeated("{", 64 * 1024) + "x");
// 8,000 bold and plain runs inside a link with a 64 KB target.
const std::string runsInLink = linked(longTarget, repeated("\\b x\\b0 y", 8000));
// 11,000 paragraphs inside a link with a 64 KB target.
const std::string paragraphsInLink = linked(longTarget, repeated("\\par x", 11000));

} // namespace

BENCHMARK_CAPTURE(readAndWrite, paragraphInLink, paragraphInLink)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAndWrite, groupsInLink, groupsInLink)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAndWrite, runsInLink, runsInLink)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAndWrite, paragraphsInLink, paragraphsInLink)->Unit(benchmark::kMillisecond);
