#include "VellCore/Notes/NoteSummaryInput.hpp"

#include "VellCore/Notes/NoteSummary.hpp"
#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <unicode/uchar.h>

#include <array>
#include <utility>
#include <vector>

namespace vell {
namespace {

bool isControl(char32_t c) {
    auto category = u_charType(static_cast<UChar32>(c));
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

std::string unifiedLineBreaks(std::string_view input) {
    std::string out;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] != '\r')
            out += input[i];
        else if (i + 1 < input.size() && input[i + 1] == '\n')
            continue;
        else
            out += '\n';
    }
    return out;
}

std::string cleaned(std::string_view text) {
    std::string out;
    std::string piece;
    auto endPiece = [&] {
        if (piece.empty())
            return;
        if (!out.empty())
            out += ' ';
        out += piece;
        piece.clear();
    };
    for (std::size_t at = 0; at < text.size();) {
        auto decoded = text::decodeScalar(text, at);
        at += decoded.length;
        if (isControl(decoded.scalar) || text::isWhiteSpace(decoded.scalar))
            endPiece();
        else
            text::appendUTF8(piece, decoded.scalar);
    }
    endPiece();
    return out;
}

// Spaces and tabs (category Zs and the tab) off both ends.
std::string_view trimmedLine(std::string_view line) {
    auto blankAt = [&](std::size_t at) {
        auto decoded = text::decodeScalar(line, at);
        return std::pair{decoded.scalar == U'\t' ||
                             u_charType(static_cast<UChar32>(decoded.scalar)) == U_SPACE_SEPARATOR,
                         decoded.length};
    };
    while (!line.empty()) {
        auto [blank, length] = blankAt(0);
        if (!blank)
            break;
        line.remove_prefix(length);
    }
    while (!line.empty()) {
        std::size_t start = line.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80)
            --start;
        if (!blankAt(start).first)
            break;
        line.remove_suffix(line.size() - start);
    }
    return line;
}

bool isAttribution(std::string_view line) {
    std::string_view trimmed = trimmedLine(line);
    if (text::graphemeCount(trimmed) <= 2 || !trimmed.starts_with('_') || !trimmed.ends_with('_'))
        return false;
    if (trimmed.find(" \u00B7 ") == std::string_view::npos)
        return false;
    std::string_view inner = trimmed.substr(1, trimmed.size() - 2);
    return inner.starts_with("Written by ") || inner.starts_with("From summary.md \u00B7 ");
}

} // namespace

NoteSummaryInputError::NoteSummaryInputError(Case kind, std::int64_t characters)
    : Error(kind == Case::empty ? "The summary is empty." : "The summary is too long."),
      case_(kind), characters_(characters) {}

std::string NoteSummaryInput::normalizedMarkdown(std::string_view input) {
    std::string unified = unifiedLineBreaks(input);
    std::string kept;
    for (std::size_t at = 0; at < unified.size();) {
        auto decoded = text::decodeScalar(unified, at);
        at += decoded.length;
        if (decoded.scalar == U'\t' || decoded.scalar == U'\n' || !isControl(decoded.scalar)) {
            text::appendUTF8(kept, decoded.scalar);
        }
    }
    std::string result(text::trimmingWhitespacesAndNewlines(kept));
    if (result.empty())
        throw NoteSummaryInputError::empty();
    std::size_t count = text::graphemeCount(result);
    if (count > static_cast<std::size_t>(NoteSummary::maximumCharacters)) {
        throw NoteSummaryInputError::tooLong(static_cast<std::int64_t>(count));
    }
    return result;
}

std::string AIAppDisplayName::name(const std::optional<std::string>& clientName,
                                   const std::optional<std::string>& clientTitle) {
    if (clientTitle) {
        std::string title = cleaned(*clientTitle);
        if (!title.empty())
            return std::string(text::graphemePrefix(title, maximumCharacters));
    }
    if (clientName) {
        std::string name = cleaned(*clientName);
        if (!name.empty()) {
            std::string cut(text::graphemePrefix(name, maximumCharacters));
            static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> known = {
                {
                    {"claude-ai", "Claude"},
                    {"claude-code", "Claude Code"},
                    {"codex-mcp-client", "Codex"},
                    {"codex", "Codex"},
                    {"chatgpt", "ChatGPT"},
                    {"cursor-vscode", "Cursor"},
                    {"cursor", "Cursor"},
                    {"visual studio code", "VS Code"},
                    {"visual studio code - insiders", "VS Code Insiders"},
                    {"vscode", "VS Code"},
                    {"perplexity", "Perplexity"},
                }};
            std::string key = text::lowercased(cut);
            for (const auto& [known_key, display] : known) {
                if (key == known_key)
                    return std::string(display);
            }
            return cut;
        }
    }
    return std::string(fallback);
}

std::string NoteSummaryFile::markdown(std::string_view fileText) {
    std::string unified = unifiedLineBreaks(fileText);
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        std::size_t end = unified.find('\n', start);
        lines.push_back(
            unified.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (lines[0].starts_with("\uFEFF"))
        lines[0].erase(0, 3);
    if (lines.size() > 1 && trimmedLine(lines[0]) == "---") {
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::string_view t = trimmedLine(lines[i]);
            if (t == "---" || t == "...") {
                lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i + 1));
                break;
            }
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (trimmedLine(lines[i]).empty())
            continue;
        if (isAttribution(lines[i]))
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += lines[i];
    }
    return NoteSummaryInput::normalizedMarkdown(joined);
}

} // namespace vell
