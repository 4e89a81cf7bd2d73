#include "VellCore/Notes/RTFReader.hpp"

#include "VellCore/Notes/MarkdownWriter.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using Item = NoteRichText::ListItem;

std::optional<NoteRichText> readRTF(std::string_view rtf) {
    auto reader = RTFReader::make(Bytes(rtf.begin(), rtf.end()));
    if (!reader)
        return std::nullopt;
    return reader->read();
}

const std::string header = R"({\rtf1\ansi\ansicpg1252\cocoartf2761
{\fonttbl\f0\fswiss\fcharset0 Helvetica;\f1\fnil\fcharset0 Menlo-Regular;\f2\fmodern Courier;\f3\fnil Fira Code;\f4\fnil SF Mono;}
{\colortbl;\red255\green255\blue255;}
\pard\f0\fs24 )";

TEST(RTFReader, PlainTextOfDocuments) {
    struct Case {
        std::string rtf;
        std::string expected;
    } cases[] = {
        {header + "One line}", "One line"},
        {header + "Two\\\nlines}", "Two\nlines"},
        {header + "Ends\\par}", "Ends\n"},
        {header + "a\r\nb}", "ab"},
        {header + "\\u8226?x}", "\u2022x"},
        {header + "\\uc0\\u8226 x}", "\u2022x"},
        {header + "\\u-10179?\\u-8704?}", "\U0001F600"},
        {header + "\\u-10179?z}", "\uFFFDz"},
        {header + "\\uc0\\u8226\\'e9t}", "\u2022\u00E9t"},
        {header + "\\'e9\\'4g}", "\u00E94g"},
        {header + "\\'+f|\\'-0|\\'-1}", std::string("\x0f|") + '\0' + "|-1"},
        {"{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0}", "\u3042"},
        {"{\\rtf1\\mac \\'8e}", "\u00E9"},
        {"{\\rtf1\\ansicpg99999 \\'e9}", "\u00E9"},
        {header + "\\'c3\\'a9}", "\u00C3\u00A9"},
        {header + "x}tail", "x"},
        {header + "a}}b", "a"},
        {header + "{\\*\\unknown skipped}{\\info{\\title t}}shown}", "shown"},
        {header +
             "\\tab\\line\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\~\\_}",
         "\t\u2028\u2014\u2013\u2022\u2018\u2019\u201C\u201D\u00A0\u2011"},
        {header + "\\" + std::string(33, 'a') + "}", "a"},
        {header + "\\fs12345678901 x}", "1 x"},
        {header + "\\{\\}\\\\}", "{}\\"},
        {header + "trunc\\'4", "trunc4"},
        {header + "trunc\\", "trunc"},
        {header + "{{{{deep", "deep"},
    };
    for (const Case& c : cases) {
        auto rich = readRTF(c.rtf);
        ASSERT_TRUE(rich) << c.rtf;
        EXPECT_EQ(rich->plainText(), c.expected) << c.rtf;
    }
    for (std::string_view refused :
         {"", " {\\rtf1 x}", "\xEF\xBB\xBF{\\rtf1 x}", "{\\rt", "plain"}) {
        EXPECT_FALSE(readRTF(refused)) << refused;
    }
}

TEST(RTFReader, RunStyles) {
    auto rich = readRTF(header +
                        "a\\b b{\\i c}\\b0 d\\strike e\\strike0\\f1 f\\f2 g\\f3 h\\f4 i\\plain j}");
    ASSERT_TRUE(rich);
    ASSERT_EQ(rich->paragraphs.size(), 1u);
    struct Expected {
        std::string text;
        bool bold, italic, strike, code;
    } expected[] = {{"a", false, false, false, false}, {"b", true, false, false, false},
                    {"c", true, true, false, false},   {"d", false, false, false, false},
                    {"e", false, false, true, false},  {"fg", false, false, false, true},
                    {"h", false, false, false, false}, {"i", false, false, false, true},
                    {"j", false, false, false, false}};
    const auto& runs = rich->paragraphs[0].runs;
    ASSERT_EQ(runs.size(), std::size(expected));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].text, expected[i].text);
        EXPECT_EQ(runs[i].bold, expected[i].bold) << i;
        EXPECT_EQ(runs[i].italic, expected[i].italic) << i;
        EXPECT_EQ(runs[i].strikethrough, expected[i].strike) << i;
        EXPECT_EQ(runs[i].code, expected[i].code) << i;
        EXPECT_EQ(runs[i].fontSize, 24);
    }
}

TEST(RTFReader, HyperlinkField) {
    auto rich = readRTF(
        header +
        R"(see {\field{\*\fldinst{HYPERLINK "https://example.com/a"}}{\fldrslt here}} after})");
    ASSERT_TRUE(rich);
    const auto& runs = rich->paragraphs.at(0).runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].link, nullptr);
    EXPECT_EQ(runs[1].text, "here");
    ASSERT_TRUE(runs[1].link);
    EXPECT_EQ(*runs[1].link, "https://example.com/a");
    EXPECT_EQ(runs[2].text, " after");
    EXPECT_EQ(runs[2].link, nullptr);
}

// A link's target is held once: every run of the link, in nested groups and later paragraphs,
// shares it, so a long target costs its length once however much text the link covers.
TEST(RTFReader, HyperlinkTargetIsSharedByItsRuns) {
    const std::string target = "https://example.com/" + std::string(1000, 'p');
    auto rich = readRTF(header + "{\\field{\\*\\fldinst{HYPERLINK \"" + target +
                        "\"}}{\\fldrslt a{\\b b{{{\\i c}}}}\\par d}} e}");
    ASSERT_TRUE(rich);
    ASSERT_EQ(rich->paragraphs.size(), 2u);
    const auto& first = rich->paragraphs[0].runs;
    const auto& second = rich->paragraphs[1].runs;
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 2u);
    ASSERT_TRUE(first[0].link);
    EXPECT_EQ(*first[0].link, target);
    for (const NoteRichText::Run* run : {&first[1], &first[2], &second[0]}) {
        EXPECT_EQ(run->link.get(), first[0].link.get()) << run->text;
    }
    EXPECT_EQ(second[1].text, " e");
    EXPECT_EQ(second[1].link, nullptr);
}

// Markdown repeats a link's target wherever the link starts again: in every paragraph it reaches
// and after any text outside it. A long target repeated so stays linked only within the
// document's budget, and the text is all kept.
TEST(RTFReader, RepeatedLinkTargetsStayWithinBudget) {
    const std::string target(64 * 1024, 'u');
    struct Case {
        const char* name;
        std::string piece;
        std::string plainPiece;
    } cases[] = {
        {"paragraphs", "\\par x", "\nx"},
        {"unlinked text inside", "{\\field{\\*\\fldinst}{\\fldrslt y}}x", "yx"},
    };
    for (const Case& c : cases) {
        std::string body = "x", plain = "x";
        for (int i = 0; i < 200; ++i) {
            body += c.piece;
            plain += c.plainPiece;
        }
        const std::string rtf = header + "{\\field{\\*\\fldinst{HYPERLINK \"" + target +
                                "\"}}{\\fldrslt " + body + "}}}";
        auto rich = readRTF(rtf);
        ASSERT_TRUE(rich) << c.name;
        EXPECT_EQ(rich->plainText(), plain) << c.name;
        EXPECT_TRUE(rich->paragraphs.front().runs.front().link) << c.name;
        EXPECT_FALSE(rich->paragraphs.back().runs.back().link) << c.name;
        EXPECT_LE(MarkdownWriter::blocks(rich->paragraphs).size(),
                  RTFReader::linkBudgetBase + RTFReader::linkBudgetPerByte * rtf.size() +
                      2 * rtf.size())
            << c.name;
    }
}

TEST(RTFReader, ListsAndHeadings) {
    const std::string tables =
        R"({\*\listtable{\list\listtemplateid1{\listlevel\levelnfc0\levelstartat3{\leveltext\'02\'00.;}}{\listname ;}\listid1}
{\list{\listlevel\levelnfc23{\leveltext \'01\uc0\u8226 ;}}\listid2}}
{\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}{\listoverride\listid2\ls2}})";
    struct Case {
        const char* name;
        std::string body;
        std::optional<Item> item;
        std::optional<std::int64_t> heading;
        std::string marker;
    } cases[] = {
        {"ordered", tables + R"(\pard\ls1\ilvl0 {\listtext	3.	}Three})",
         Item{1, 0, true, 3}, std::nullopt, "\t3.\t"},
        {"bullet", tables + R"(\pard\ls2\ilvl0 {\listtext	\uc0\u8226 	}Dot})",
         Item{2, 0, false, 1}, std::nullopt, "\t\u2022\t"},
        {"level outside", tables + R"(\pard\ls1\ilvl4 x})", Item{1, 4, false, 1}, std::nullopt, ""},
        {"no override table", R"(\pard\ls7 x})", Item{7, 0, false, 1}, std::nullopt, ""},
        {"heading 1", R"(\pard\sl520\sb240\sa80\fs40 Title})", std::nullopt, 1, ""},
        {"heading 2", R"(\pard\sl460\sb160\sa80\fs34 Sub {\fs20  }})", std::nullopt, 2, ""},
        {"other spacing", R"(\pard\sl520\sb200\sa80\fs40 Title})", std::nullopt, std::nullopt, ""},
        {"mixed sizes", R"(\pard\sl520\sb240\sa80\fs40 A{\fs34 B}})", std::nullopt, std::nullopt,
         ""},
        {"list never heading", tables + R"(\pard\ls2\sl520\sb240\sa80\fs40 T})",
         Item{2, 0, false, 1}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        auto rich = readRTF(header + c.body);
        ASSERT_TRUE(rich) << c.name;
        ASSERT_EQ(rich->paragraphs.size(), 1u) << c.name;
        const auto& paragraph = rich->paragraphs[0];
        EXPECT_EQ(paragraph.item, c.item) << c.name;
        EXPECT_EQ(paragraph.heading, c.heading) << c.name;
        EXPECT_EQ(paragraph.marker, c.marker) << c.name;
    }
}

} // namespace
} // namespace vell
