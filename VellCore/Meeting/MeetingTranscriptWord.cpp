#include "VellCore/Meeting/MeetingTranscriptWord.hpp"

#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <algorithm>
#include <cmath>

namespace vell {
namespace {

bool holdsLetterOrDigit(std::string_view value) {
    for (std::size_t offset = 0; offset < value.size();) {
        const auto decoded = text::decodeScalar(value, offset);
        if (text::isAlphanumeric(decoded.scalar)) {
            return true;
        }
        offset += decoded.length;
    }
    return false;
}

bool beginsWithWhiteSpace(std::string_view value) {
    return !value.empty() && text::isWhitespaceOrNewline(text::decodeScalar(value, 0).scalar);
}

bool endsWithWhiteSpace(std::string_view value) {
    if (value.empty()) {
        return false;
    }
    std::size_t start = value.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(value[start]) & 0xC0) == 0x80 &&
           value.size() - start < 4) {
        --start;
    }
    return text::isWhitespaceOrNewline(text::decodeScalar(value, start).scalar);
}

} // namespace

std::string joinedTokenText(std::vector<TranscriptToken>::const_iterator first,
                            std::vector<TranscriptToken>::const_iterator last) {
    std::string joined;
    for (auto it = first; it != last; ++it) {
        joined += it->text;
    }
    return std::string(text::trimmingWhitespacesAndNewlines(joined));
}

std::string joinedTokenText(const std::vector<TranscriptToken>& tokens) {
    return joinedTokenText(tokens.begin(), tokens.end());
}

MeetingTranscriptWord::MeetingTranscriptWord(std::int64_t index,
                                             std::vector<TranscriptToken> tokens)
    : index(index), tokens(std::move(tokens)) {
    text = joinedTokenText(this->tokens);
    std::vector<const TranscriptToken*> timed;
    for (const auto& token : this->tokens) {
        if (holdsLetterOrDigit(token.text)) {
            timed.push_back(&token);
        }
    }
    if (timed.empty()) {
        for (const auto& token : this->tokens) {
            timed.push_back(&token);
        }
    }
    if (timed.empty()) {
        startTime = 0;
        endTime = 0;
        return;
    }
    startTime = timed.front()->startTime;
    endTime = timed.front()->endTime;
    for (const auto* token : timed) {
        startTime = std::min(startTime, token->startTime);
        endTime = std::max(endTime, token->endTime);
    }
}

std::vector<MeetingTranscriptWord>
MeetingTranscriptWord::assemble(const std::vector<TranscriptToken>& tokens, double offset) {
    std::vector<MeetingTranscriptWord> words;
    std::vector<TranscriptToken> current;
    std::int64_t currentIndex = 0;
    const auto flush = [&] {
        if (!current.empty()) {
            words.emplace_back(currentIndex, std::move(current));
            current.clear();
        }
    };
    for (std::size_t position = 0; position < tokens.size(); ++position) {
        TranscriptToken token = tokens[position];
        if (!std::isfinite(token.startTime) || !std::isfinite(token.endTime) ||
            token.startTime > token.endTime || token.text.empty()) {
            continue;
        }
        token.startTime = std::max(token.startTime + offset, 0.0);
        token.endTime = std::max(token.endTime + offset, 0.0);
        const bool letterOrDigit = holdsLetterOrDigit(token.text);
        bool joins = false;
        if (!current.empty()) {
            if (beginsWithWhiteSpace(token.text)) {
                joins = !letterOrDigit;
            } else {
                const std::string& previous = current.back().text;
                joins = previous.empty() || !endsWithWhiteSpace(previous) || !letterOrDigit;
            }
        }
        if (!joins) {
            flush();
            currentIndex = static_cast<std::int64_t>(position);
        }
        current.push_back(std::move(token));
    }
    flush();
    return words;
}

std::vector<MeetingTranscriptWord>
MeetingTranscriptWord::aligned(const std::vector<TranscriptToken>& tokens, double offset) {
    std::vector<MeetingTranscriptWord> words;
    words.reserve(tokens.size());
    for (std::size_t position = 0; position < tokens.size(); ++position) {
        TranscriptToken token = tokens[position];
        token.startTime += offset;
        token.endTime += offset;
        words.emplace_back(static_cast<std::int64_t>(position),
                           std::vector<TranscriptToken>{std::move(token)});
    }
    return words;
}

} // namespace vell
