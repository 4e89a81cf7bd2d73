#include "VellMLXLanguage/Commands/CommandReplyText.hpp"

#include "VellCore/Text/Whitespace.hpp"

#include <cmath>
#include <cstdlib>

namespace vell::command_reply {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Steps over one or more digits starting at `i`; false when there is none.
bool digits(std::string_view text, std::size_t& i) {
    const std::size_t start = i;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    return i > start;
}

bool isDecimal(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    if (i >= text.size() || !isDigit(text[i])) {
        return false;
    }
    if (text[i] == '0') {
        ++i;
    } else {
        digits(text, i);
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits(text, i)) {
            return false;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (!digits(text, i)) {
            return false;
        }
    }
    return i == text.size();
}

} // namespace

std::optional<double> decimalNumber(std::string_view text) {
    if (!isDecimal(text)) {
        return std::nullopt;
    }
    const std::string copy(text);
    const double value = std::strtod(copy.c_str(), nullptr);
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string_view> afterReasoning(std::string_view raw) {
    constexpr std::string_view close = "</think>";
    const auto at = raw.find(close);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return text::trimmingWhitespacesAndNewlines(raw.substr(at + close.size()));
}

} // namespace vell::command_reply
