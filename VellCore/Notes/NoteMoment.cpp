#include "VellCore/Notes/NoteMoment.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vell {
namespace {

// A label of at most 7 characters between two tabs: the second tab is at most the 9th character.
constexpr std::size_t maximumSecondTabIndex = 8;

// The text after a leading "\t<label>\t", or nullopt when the line does not start with one.
std::optional<std::string_view> afterTimeLabel(std::string_view line) {
    if (line.empty() || line.front() != '\t') {
        return std::nullopt;
    }
    std::optional<std::string_view> rest;
    std::size_t index = 0;
    std::size_t offset = 0;
    text::forEachGrapheme(line, [&](std::string_view character) {
        if (index > maximumSecondTabIndex) {
            return false;
        }
        if (index > 0 && character == "\t") {
            rest = line.substr(offset + character.size());
            return false;
        }
        ++index;
        offset += character.size();
        return true;
    });
    return rest;
}

// Lines split at every newline that is a character of its own: a carriage return followed by a
// newline is one character and does not split. n newlines give n + 1 lines.
std::vector<std::string_view> splitLines(std::string_view notes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (notes[i] == '\n' && (i == 0 || notes[i - 1] != '\r')) {
            lines.push_back(notes.substr(start, i - start));
            start = i + 1;
        }
    }
    lines.push_back(notes.substr(start));
    return lines;
}

// |line - paragraph| for any 64-bit paragraph, without overflow: the true distance is below
// 2^64, so the wrap-around subtraction of unsigned values gives it exactly.
std::uint64_t distance(std::size_t line, std::int64_t paragraph) {
    const auto lineValue = static_cast<std::uint64_t>(line);
    const auto paragraphValue = static_cast<std::uint64_t>(paragraph);
    return paragraph >= static_cast<std::int64_t>(line) ? paragraphValue - lineValue
                                                        : lineValue - paragraphValue;
}

std::optional<std::size_t> chooseLine(const NoteMoment& moment,
                                      const std::vector<std::string_view>& lines,
                                      const std::vector<bool>& used) {
    const auto matches = [&](std::size_t line) {
        return !used[line] && text::canonicallyEqual(lines[line], moment.text);
    };
    if (moment.paragraph >= 0 && static_cast<std::uint64_t>(moment.paragraph) < lines.size() &&
        matches(static_cast<std::size_t>(moment.paragraph))) {
        return static_cast<std::size_t>(moment.paragraph);
    }
    std::optional<std::size_t> best;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        // Ascending order, so a strict comparison leaves the lower line on a tie.
        if (matches(line) &&
            (!best || distance(line, moment.paragraph) < distance(*best, moment.paragraph))) {
            best = line;
        }
    }
    return best;
}

} // namespace

double NoteMoment::playbackStart(double seconds) {
    const double start = seconds - playbackLeadIn;
    return std::isfinite(seconds) && start >= 0 ? start : 0;
}

std::string NoteMoment::displayText(std::string_view line) {
    return std::string(text::trimmingWhitespacesAndNewlines(afterTimeLabel(line).value_or(line)));
}

bool NoteMoment::isWritten(std::string_view line) {
    return !displayText(line).empty();
}

std::vector<NoteMoment> NoteMoment::resolve(const std::vector<NoteMoment>& stored,
                                            std::string_view notes) {
    if (stored.empty()) {
        return {};
    }
    const std::vector<std::string_view> lines = splitLines(notes);
    std::vector<bool> used(lines.size(), false);
    std::vector<NoteMoment> result;
    for (const NoteMoment& moment : stored) {
        if (!std::isfinite(moment.seconds) || moment.seconds < 0) {
            continue;
        }
        const std::optional<std::size_t> line = chooseLine(moment, lines, used);
        if (!line || !isWritten(lines[*line])) {
            continue;
        }
        used[*line] = true;
        result.push_back(NoteMoment{static_cast<std::int64_t>(*line), moment.seconds,
                                    std::string(lines[*line])});
    }
    std::stable_sort(result.begin(), result.end(), [](const NoteMoment& a, const NoteMoment& b) {
        return a.paragraph < b.paragraph;
    });
    return result;
}

bool operator==(const NoteMoment& a, const NoteMoment& b) {
    return a.paragraph == b.paragraph && a.seconds == b.seconds && equalValues(a.text, b.text);
}

void encode(JSONEncoder& encoder, const NoteMoment& moment) {
    encoder.field("paragraph", moment.paragraph);
    encoder.field("seconds", moment.seconds);
    encoder.field("text", moment.text);
}

void decode(const JSONDecoder& decoder, NoteMoment& moment) {
    decoder.field("paragraph", moment.paragraph);
    decoder.field("seconds", moment.seconds);
    decoder.field("text", moment.text);
}

} // namespace vell

std::size_t std::hash<vell::NoteMoment>::operator()(const vell::NoteMoment& moment) const noexcept {
    return vell::hashValues(moment.paragraph, moment.seconds, moment.text);
}
