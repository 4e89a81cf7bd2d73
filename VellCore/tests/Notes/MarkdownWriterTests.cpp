#include "VellCore/Notes/MarkdownWriter.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using RichRun = NoteRichText::Run;
using Paragraph = NoteRichText::Paragraph;
using Item = NoteRichText::ListItem;

const std::string LS = "\u2028";

RichRun plain(std::string text) {
    return RichRun{.text = std::move(text)};
}
RichRun bold(std::string text) {
    return RichRun{.text = std::move(text), .bold = true};
}
NoteRichText::LinkTarget link(std::string target) {
    return NoteRichText::linkTarget(std::move(target));
}

Paragraph item(std::string text, std::int64_t list, std::int64_t level, bool ordered,
               std::string marker = "", std::int64_t start = 1) {
    return Paragraph{.runs = {plain(std::move(text))},
                     .marker = std::move(marker),
                     .item =
                         Item{.list = list, .level = level, .ordered = ordered, .start = start}};
}
Paragraph para(std::vector<RichRun> runs) {
    return Paragraph{.runs = std::move(runs)};
}

TEST(MarkdownWriter, InlineRuns) {
    struct Case {
        std::vector<RichRun> runs;
        std::size_t continuation;
        std::string expected;
    } cases[] = {
        {{plain("Hello")}, 0, "Hello"},
        {{plain("1. x")}, 0, "1\\. x"},
        {{plain("12) x")}, 0, "12\\) x"},
        {{plain("1234567890. x")}, 0, "1234567890. x"},
        {{plain(" x")}, 0, "&#32;x"},
        {{plain("\tx")}, 0, "&#9;x"},
        {{plain("a_b")}, 0, "a_b"},
        {{plain("_a")}, 0, "\\_a"},
        {{plain("a == b")}, 0, "a \\=\\= b"},
        {{plain("50%")}, 0, "50%"},
        {{plain("100%%")}, 0, "100\\%\\%"},
        {{plain("# title")}, 0, "\\# title"},
        {{plain("a #tag")}, 0, "a \\#tag"},
        {{plain("a # b")}, 0, "a # b"},
        {{plain("- a")}, 0, "\\- a"},
        {{plain("-a")}, 0, "-a"},
        {{plain("--")}, 0, "\\--"},
        {{plain("+")}, 0, "\\+"},
        {{plain(":-)")}, 0, "\\:-)"},
        {{plain("> q")}, 0, "\\> q"},
        {{plain("a*b`c~d[e]f<g$h\\")}, 0, "a\\*b\\`c\\~d\\[e\\]f\\<g\\$h\\\\"},
        {{plain("&amp; &#169; &#x2F; & &; &x")}, 0, "\\&amp; \\&#169; \\&#x2F; & &; &x"},
        {{plain("&" + std::string(33, 'a'))}, 0, "\\&" + std::string(33, 'a')},
        {{plain("&" + std::string(32, 'a'))}, 0, "&" + std::string(32, 'a')},
        {{bold("a"), RichRun{.text = "b", .bold = true, .italic = true}, bold("c")},
         0,
         "**a*b*c**"},
        {{bold("bold "), plain("text")}, 0, "**bold** text"},
        {{RichRun{.text = "x", .link = link("t")},
          RichRun{.text = "y", .bold = true, .link = link("t")}},
         0,
         "[x**y**](t)"},
        {{RichRun{.text = "x", .link = link("a b")}}, 0, "[x](<a b>)"},
        {{RichRun{.text = "x", .link = link("f(x)>")}}, 0, "[x](<f(x)%3E>)"},
        {{RichRun{.text = "go", .bold = true, .code = true}}, 0, "**`go`**"},
        {{RichRun{.text = "a`b", .code = true}}, 0, "``a`b``"},
        {{RichRun{.text = "`a", .code = true}}, 0, "`` `a ``"},
        {{RichRun{.text = "~x", .strikethrough = true}}, 0, "~~\\~x~~"},
        {{plain("a" + LS + "b")}, 2, "a\\\n  b"},
        {{plain("café and naïve")}, 0, "café and naïve"},
        {{plain("café *x")}, 0, "café \\*x"},
        {{plain("über" + LS + "b")}, 2, "über\\\n  b"},
        {{plain("日本" + LS + "語")}, 0, "日本\\\n語"},
        {{plain("a" + LS + LS)}, 0, "a"},
        {{plain(LS + "a")}, 0, "a"},
        {{plain(LS)}, 0, ""},
        {{plain(" "), bold("x "), plain(" y")}, 0, "&#32;**x**  y"},
        {{RichRun{.text = "x", .italic = true}, plain(LS + "- y")}, 0, "*x*\\\n\\- y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MarkdownWriter::inlineText(c.runs, c.continuation), c.expected) << c.expected;
    }
}

TEST(MarkdownWriter, PlainParagraphsAndBlocks) {
    struct Case {
        std::string text;
        bool lists;
        std::string expected;
    } cases[] = {
        {"", true, ""},
        {"a\r\nb\rc", false, "a\n\nb\n\nc"},
        {"\t\u2022\tMilk\n\t\u2022\tEggs", true, "- Milk\n- Eggs"},
        {"\t\u2022\tMilk\n\t\u2022\tEggs", false, "&#9;\u2022\tMilk\n\n&#9;\u2022\tEggs"},
        {"\t2.\tTwo\n\t\tThree", true, "2. Two\n\n&#9;\tThree"},
        {"\tnote\tx", true, "&#9;note\tx"},
        {"\t1.\ta\n\t1.\tb", true, "1. a\n1. b"},
        {"\ta.\tx\n\tb.\ty", true, "1. x\n2. y"},
        {"\t(iv)\tx", true, "1. x"},
        {"\tabcdefghi.\tx", true, "&#9;abcdefghi.\tx"},
        {"\t1234567890\tx", true, "&#9;1234567890\tx"},
        {"\t\u25AA\uFE0E\tx", true, "- x"},
        {"\t-\t", true, ""},
        {"\t-\t\nnext", true, "next"},
        {"Intro\n\t\u2022\tA", true, "Intro\n\n- A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MarkdownWriter::blocks(MarkdownWriter::plainParagraphs(c.text, c.lists)),
                  c.expected)
            << c.text;
    }
    auto item = MarkdownWriter::plainParagraphs("\t3.\tThree", true).at(0);
    EXPECT_EQ(item.marker, "\t3.\t");
    EXPECT_EQ(item.text(), "Three");
    EXPECT_EQ(item.item, (Item{.list = 0, .level = 0, .ordered = true, .start = 1}));
}

TEST(MarkdownWriter, ListBlocks) {
    struct Case {
        const char* name;
        std::vector<Paragraph> paragraphs;
        std::string expected;
    } cases[] = {
        {"nested bullets",
         {item("a", 1, 0, false), item("b", 1, 0, false), item("c", 1, 1, false),
          item("d", 1, 0, false)},
         "- a\n- b\n  - c\n- d"},
        {"ordered without digits",
         {item("a", 1, 0, true, "\ta.\t"), item("b", 1, 0, true), item("c", 1, 0, true)},
         "1. a\n2. b\n3. c"},
        {"ordered nested", {item("a", 1, 0, true), item("b", 2, 1, true)}, "1. a\n   1. b"},
        {"nested ordered not at 1",
         {item("a", 1, 0, true), item("b", 2, 1, true, "", 4)},
         "1. a\n\n   4. b"},
        {"ten digits",
         {item("a", 1, 0, true, "\t5.\t"), item("b", 1, 0, true, "\t1234567890.\t")},
         "5. a\n6. b"},
        {"different lists", {item("a", 1, 0, false), item("b", 2, 0, false)}, "- a\n\n- b"},
        {"blank between items",
         {item("a", 1, 0, true), para({plain(" ")}), item("b", 1, 0, true)},
         "1. a\n\n2. b"},
        {"paragraph ends list",
         {item("a", 1, 0, true), para({plain("p")}), item("b", 1, 0, true)},
         "1. a\n\np\n\n1. b"},
        {"empty item skipped",
         {item("a", 1, 0, false), item(" ", 1, 0, false), item("b", 1, 0, false)},
         "- a\n\n- b"},
        {"hard break in item",
         {Paragraph{.runs = {plain("a" + LS + "b")}, .item = Item{1, 0, true, 1}}},
         "1. a\\\n   b"},
        {"heading",
         {Paragraph{.runs = {bold("Big "), RichRun{.text = "word", .bold = true, .italic = true}},
                    .heading = 2}},
         "## Big *word*"},
        {"heading line separator",
         {Paragraph{.runs = {plain("a" + LS + "b")}, .heading = 1}},
         "# a b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MarkdownWriter::blocks(c.paragraphs), c.expected) << c.name;
    }
}

} // namespace
} // namespace vell
