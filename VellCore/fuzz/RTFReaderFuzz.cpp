// Any bytes through the rich-text reader and the Markdown writer: reading must end with a result
// (never a crash, a hang or unbounded memory), and the result must be writable as Markdown.

#include "VellCore/Notes/MarkdownWriter.hpp"
#include "VellCore/Notes/RTFReader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Reach the reader past its signature check with every input, and with the raw input too.
    static constexpr std::uint8_t signature[] = {'{', '\\', 'r', 't', 'f'};
    vell::Bytes prefixed(signature, signature + sizeof signature);
    prefixed.insert(prefixed.end(), data, data + size);
    for (const vell::Bytes& bytes : {vell::Bytes(data, data + size), prefixed}) {
        auto reader = vell::RTFReader::make(bytes);
        if (!reader)
            continue;
        vell::NoteRichText rich = reader->read();
        // Each input byte yields at most a few paragraphs' worth of output.
        if (rich.paragraphs.size() > bytes.size() + 1)
            std::abort();
        (void)vell::MarkdownWriter::blocks(rich.paragraphs);
        (void)rich.plainText();
    }
    return 0;
}
