#include "VellQwenASR/Dictionary/QwenDictionaryContext.hpp"

#include "VellCore/Dictation/VocabularyInputSnapshot.hpp"
#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <unordered_set>

namespace vell::QwenDictionaryContext {
namespace {

bool isControlOrFormat(char32_t scalar) {
    const auto category = u_charType(static_cast<UChar32>(scalar));
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

std::string key(std::string_view normalizedSpelling) {
    return text::lowercased(normalizedSpelling);
}

// The spellings whose normalised key was not seen yet, in order; records their keys.
std::vector<std::string> firstOfEachKey(const std::vector<std::string>& spellings,
                                        std::unordered_set<std::string>& seen) {
    std::vector<std::string> kept;
    for (const auto& spelling : spellings) {
        const auto clean = normalized(spelling);
        if (clean && seen.insert(key(*clean)).second) {
            kept.push_back(spelling);
        }
    }
    return kept;
}

} // namespace

std::optional<std::string> normalized(std::string_view spelling) {
    const std::string composed = text::toNFKC(spelling);
    std::string joined;
    for (const auto word : text::splitWords(composed)) {
        if (!joined.empty())
            joined += ' ';
        joined.append(word);
    }
    std::string result(text::trimmingWhitespacesAndNewlines(joined));
    if (result.empty() || result.find("<|") != std::string::npos ||
        result.find("|>") != std::string::npos) {
        return std::nullopt;
    }
    for (const char32_t scalar : text::ScalarView(result)) {
        if (isControlOrFormat(scalar))
            return std::nullopt;
    }
    return result;
}

std::vector<std::string> shared(const std::vector<std::string>& saved,
                                const std::vector<std::string>& session) {
    std::vector<std::string> invalid;
    for (const auto* list : {&saved, &session}) {
        for (const auto& spelling : *list) {
            if (!normalized(spelling))
                invalid.push_back(spelling);
        }
    }
    std::unordered_set<std::string> seen;
    const std::vector<std::string> keptSaved = firstOfEachKey(saved, seen);
    const std::vector<std::string> keptSession = firstOfEachKey(session, seen);

    const std::size_t sessionQuota = std::min(maximumLeadingSessionTerms, keptSession.size());
    const std::size_t savedQuota = std::min(maximumTerms - sessionQuota, keptSaved.size());

    std::vector<std::string> candidates;
    candidates.reserve(saved.size() + session.size());
    for (std::size_t i = 0; i < std::max(savedQuota, sessionQuota); ++i) {
        if (i < savedQuota)
            candidates.push_back(keptSaved[i]);
        if (i < sessionQuota)
            candidates.push_back(keptSession[i]);
    }
    candidates.insert(candidates.end(), keptSaved.begin() + static_cast<std::ptrdiff_t>(savedQuota),
                      keptSaved.end());
    candidates.insert(candidates.end(),
                      keptSession.begin() + static_cast<std::ptrdiff_t>(sessionQuota),
                      keptSession.end());
    candidates.insert(candidates.end(), invalid.begin(), invalid.end());
    return candidates;
}

PreparedQwenDictionaryContext prepare(const std::vector<std::string>& terms) {
    PreparedQwenDictionaryContext result;
    std::unordered_set<std::string> seen;
    std::string context(prefix);
    std::size_t accepted = 0;
    for (const auto& spelling : terms) {
        const auto clean = normalized(spelling);
        if (!clean) {
            ++result.rejectedTermCount;
            continue;
        }
        if (!seen.insert(key(*clean)).second) {
            continue;
        }
        const std::size_t separator = accepted == 0 ? 0 : 2;
        if (accepted < maximumTerms && context.size() + separator + clean->size() <= maximumBytes) {
            if (accepted > 0)
                context += "; ";
            context += *clean;
            ++accepted;
        } else {
            result.wasTruncated = true;
        }
    }
    if (accepted > 0) {
        result.context = std::move(context);
        result.acceptedTermCount = static_cast<std::int64_t>(accepted);
    }
    return result;
}

PreparedQwenDictionaryContext prepare(const VocabularyInputSnapshot& input) {
    std::vector<std::string> saved;
    for (const auto& term : input.savedDictionary().terms)
        saved.push_back(term.canonical);
    std::vector<std::string> session;
    for (const auto& term : input.applicationTerms())
        session.push_back(term.canonical);
    for (const auto& term : input.screenTerms())
        session.push_back(term.canonical);
    return prepare(shared(saved, session));
}

} // namespace vell::QwenDictionaryContext
