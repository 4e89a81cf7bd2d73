#include "VellCohereRuntime/SentencePiece/SentencePieceEncoder.hpp"

#include "VellCohereRuntime/Errors/CohereTranscribeError.hpp"
#include "VellCore/Text/UTF8.hpp"

#include <limits>
#include <optional>

namespace vell {

namespace {

[[noreturn]] void damaged() {
    throw CohereTranscribeError::invalidTokenizer();
}

const std::string wordBoundary = "\xE2\x96\x81"; // U+2581

std::uint32_t littleEndianWord(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

std::uint32_t unitLabel(std::uint32_t unit) {
    return unit & 0x800000FFu;
}
bool unitHasLeaf(std::uint32_t unit) {
    return ((unit >> 8) & 1u) != 0;
}
std::uint32_t unitOffset(std::uint32_t unit) {
    return (unit >> 10) << ((unit & (1u << 9)) >> 6);
}
std::uint32_t unitValue(std::uint32_t unit) {
    return unit & 0x7FFFFFFFu;
}

bool SentencePieceContains(const std::string& text, const std::vector<std::string>& specials) {
    for (const auto& special : specials) {
        if (!special.empty() && text.find(special) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

SentencePieceNormalizer::SentencePieceNormalizer(SentencePieceModel::NormalizerSpec spec,
                                                 bool treatWhitespaceAsSuffix)
    : spec_(std::move(spec)), suffix_(treatWhitespaceAsSuffix) {
    const auto& map = spec_.precompiledCharsmap;
    if (map.empty()) {
        if (!spec_.name.empty() && spec_.name != "identity") {
            damaged();
        }
        return;
    }
    if (map.size() < 4) {
        damaged();
    }
    const std::uint32_t trieSize = littleEndianWord(map, 0);
    if (trieSize == 0 || trieSize % 4 != 0 || trieSize > map.size() - 4) {
        damaged();
    }
    for (std::size_t at = 4; at < 4 + trieSize; at += 4) {
        units_.push_back(littleEndianWord(map, at));
    }
    replacements_.assign(map.begin() + 4 + trieSize, map.end());
    if (replacements_.empty() || replacements_.back() != 0) {
        damaged();
    }
}

std::pair<std::string, std::size_t> SentencePieceNormalizer::prefix(const std::string& bytes,
                                                                    std::size_t start) const {
    if (!units_.empty()) {
        std::size_t node = unitOffset(units_[0]);
        std::optional<std::pair<std::size_t, std::uint32_t>> match; // (length, value)
        for (std::size_t i = start; i < bytes.size(); ++i) {
            const auto byte = static_cast<std::uint8_t>(bytes[i]);
            node ^= byte;
            if (node >= units_.size()) {
                damaged();
            }
            const std::uint32_t unit = units_[node];
            if (unitLabel(unit) != byte) {
                break;
            }
            node ^= unitOffset(unit);
            if (unitHasLeaf(unit)) {
                if (node >= units_.size()) {
                    damaged();
                }
                match = std::pair{i - start + 1, unitValue(units_[node])};
            }
        }
        if (match) {
            const std::size_t from = match->second;
            if (from >= replacements_.size()) {
                damaged();
            }
            std::size_t end = from;
            while (end < replacements_.size() && replacements_[end] != 0) {
                ++end;
            }
            if (end == replacements_.size()) {
                damaged();
            }
            return {std::string(replacements_.begin() + static_cast<std::ptrdiff_t>(from),
                                replacements_.begin() + static_cast<std::ptrdiff_t>(end)),
                    match->first};
        }
    }
    const auto lead = static_cast<std::uint8_t>(bytes[start]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (bytes.size() - start < length) {
        damaged();
    }
    return {bytes.substr(start, length), length};
}

std::string SentencePieceNormalizer::normalize(const std::string& text) const {
    if (text.empty()) {
        return {};
    }
    std::string mapped;
    for (std::size_t at = 0; at < text.size();) {
        auto [replacement, consumed] = prefix(text, at);
        mapped += replacement;
        at += consumed;
    }
    if (!text::isValidUTF8(mapped)) {
        damaged();
    }
    if (spec_.removeExtraWhitespaces) {
        std::string joined;
        std::size_t at = 0;
        while (at <= mapped.size()) {
            const auto space = mapped.find(' ', at);
            const auto end = space == std::string::npos ? mapped.size() : space;
            if (end > at) {
                if (!joined.empty()) {
                    joined += ' ';
                }
                joined.append(mapped, at, end - at);
            }
            if (space == std::string::npos) {
                break;
            }
            at = space + 1;
        }
        if (joined.empty()) {
            return {};
        }
        mapped = std::move(joined);
    }
    if (spec_.addDummyPrefix) {
        mapped = suffix_ ? mapped + " " : " " + mapped;
    }
    if (spec_.escapeWhitespaces) {
        std::string escaped;
        for (char c : mapped) {
            if (c == ' ') {
                escaped += wordBoundary;
            } else {
                escaped += c;
            }
        }
        mapped = std::move(escaped);
    }
    return mapped;
}

CohereSentencePieceEncoder::CohereSentencePieceEncoder(const SentencePieceModel& model)
    : pieces_(model.pieces), normalizer_([&] {
          const auto& trainer = model.trainerSpec;
          if (!trainer || trainer->modelType != 2 || !trainer->byteFallback ||
              !model.normalizerSpec) {
              damaged();
          }
          for (const auto& piece : model.pieces) {
              if (piece.type == SentencePieceModel::unusedType) {
                  damaged();
              }
          }
          return SentencePieceNormalizer(*model.normalizerSpec, trainer->treatWhitespaceAsSuffix);
      }()) {
    for (std::size_t id = 0; id < pieces_.size(); ++id) {
        const auto& piece = pieces_[id];
        const auto index = static_cast<std::int64_t>(id);
        if (piece.type == SentencePieceModel::normalType) {
            if (!byText_.emplace(piece.text, index).second) {
                damaged();
            }
            vocabulary_[index] = piece.text;
        } else if (piece.type == SentencePieceModel::byteType) {
            const auto byte = bytePieceValue(piece.text);
            if (!byte || !byteIDs_.emplace(*byte, index).second) {
                damaged();
            }
            vocabulary_[index] = piece.text;
        } else {
            specialPieces_.push_back(piece.text);
        }
    }
    if (byteIDs_.size() != 256) {
        damaged();
    }
}

std::vector<std::int64_t> CohereSentencePieceEncoder::encode(const std::string& text) const {
    if (SentencePieceContains(text, specialPieces_)) {
        damaged();
    }
    const std::string normalized = normalizer_.normalize(text);
    if (SentencePieceContains(normalized, specialPieces_)) {
        damaged();
    }
    std::vector<std::string> symbols;
    for (std::size_t at = 0; at < normalized.size();) {
        const auto scalar = text::decodeScalar(normalized, at);
        symbols.push_back(normalized.substr(at, scalar.length));
        at += scalar.length;
    }
    while (symbols.size() >= 2) {
        std::optional<std::size_t> best;
        float bestScore = -std::numeric_limits<float>::infinity();
        for (std::size_t k = 0; k + 1 < symbols.size(); ++k) {
            const auto found = byText_.find(symbols[k] + symbols[k + 1]);
            if (found == byText_.end()) {
                continue;
            }
            const float score = pieces_[static_cast<std::size_t>(found->second)].score;
            if (!best || score > bestScore) {
                best = k;
                bestScore = score;
            }
        }
        if (!best) {
            break;
        }
        symbols[*best] += symbols[*best + 1];
        symbols.erase(symbols.begin() + static_cast<std::ptrdiff_t>(*best + 1));
    }
    std::vector<std::int64_t> ids;
    for (const auto& symbol : symbols) {
        if (const auto found = byText_.find(symbol); found != byText_.end()) {
            ids.push_back(found->second);
            continue;
        }
        for (char c : symbol) {
            ids.push_back(byteIDs_.at(static_cast<std::uint8_t>(c)));
        }
    }
    return ids;
}

} // namespace vell
