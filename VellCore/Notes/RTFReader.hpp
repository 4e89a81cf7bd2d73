#pragma once

// Reads the RTF data that the notes editor writes into `NoteRichText`: paragraphs of styled
// runs (bold, italic, strikethrough, monospace fonts as code, hyperlink fields), list entries
// from the list and override tables with their marker text, and the editor's two heading
// styles. Everything else is read past. Once the data is accepted reading cannot fail:
// malformed input gives whatever text could be read. Memory and time stay proportional to the
// input: a hyperlink's target is held once however many groups, runs and paragraphs it spans,
// and the targets a document repeats across paragraphs (which Markdown writes out in every
// paragraph) are kept to a budget proportional to the document.
// A reader is made over one document, read once and dropped; use it from one thread at a time.

#include "VellCore/Foundation/Bytes.hpp"
#include "VellCore/Notes/NoteRichText.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vell {

class RTFReader {
public:
    // Nothing unless the data begins with the five bytes "{\rtf".
    static std::optional<RTFReader> make(const Bytes& data);

    NoteRichText read();

    enum class Destination {
        text,
        skip,
        fontTable,
        fieldInstruction,
        listText,
        listTable,
        list,
        listLevel,
        listOverrideTable,
        listOverride
    };

    // A character-set converter (ICU), shared by copies of a reader.
    struct Converter;

    // The link targets the paragraphs of a document may carry in all, in bytes, counted once per
    // stretch of a link in a paragraph: far beyond what any document the editor writes needs.
    static constexpr std::size_t linkBudgetBase = std::size_t{1} << 20;
    static constexpr std::size_t linkBudgetPerByte = 8;

private:
    struct State {
        Destination destination = Destination::text;
        bool bold = false, italic = false, strikethrough = false;
        std::int64_t font = 0;
        std::int64_t fontSize = 24;
        std::int64_t unicodeSkip = 1;
        NoteRichText::LinkTarget link{};
        std::optional<std::int64_t> listOverride{};
        std::int64_t listLevel = 0;
        std::int64_t lineHeight = 0, spaceBefore = 0, spaceAfter = 0;
        bool closesList = false, closesOverride = false, closesFieldInstruction = false;
    };
    struct ListLevel {
        std::int64_t format = 23;
        std::int64_t start = 1;
    };
    explicit RTFReader(const Bytes& data);

    bool inTextDestination() const;
    void controlWord();
    void controlSymbol(std::uint8_t symbol);
    void hexEscape();
    void applyWord(const std::string& word, std::optional<std::int64_t> parameter);
    bool applyListWord(const std::string& word, std::optional<std::int64_t> parameter);
    void applyTextWord(const std::string& word, std::optional<std::int64_t> parameter);
    void characterWord(char32_t character);
    void bytePath(std::uint8_t byte);
    void destinationBytePath(std::uint8_t byte);
    void flush();
    void flushBytes();
    void flushUnits();
    void emit(const std::string& text);
    void openGroup();
    void closeGroup();
    void finishFontEntry();
    void finishParagraph();
    void chargeLinks();
    void setEncoding(const std::string& name);

    std::vector<std::uint8_t> bytes_;
    std::size_t index_ = 0;
    State state_;
    std::vector<State> stack_;
    std::shared_ptr<Converter> encoding_;
    std::string pendingBytes_;
    std::u16string pendingUnits_;
    std::int64_t skipCount_ = 0;
    std::set<std::int64_t> monospaceFonts_;
    std::int64_t fontNumber_ = 0;
    std::string fontFamily_;
    std::string fontName_;
    std::map<std::int64_t, std::vector<ListLevel>> lists_;
    std::pair<std::int64_t, std::vector<ListLevel>> currentList_{0, {}};
    std::map<std::int64_t, std::int64_t> overrides_;
    std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> currentOverride_;
    std::string fieldInstruction_;
    std::vector<NoteRichText::Paragraph> paragraphs_;
    NoteRichText::Paragraph paragraph_;
    // Bytes of link targets the paragraphs so far carry (see linkBudgetBase).
    std::size_t linkBytes_ = 0;
    bool finished_ = false;
};

} // namespace vell
