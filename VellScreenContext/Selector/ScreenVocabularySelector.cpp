#include "VellScreenContext/Selector/ScreenVocabularySelector.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/Collation.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Locale.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellScreenContext/Selector/ScreenTextAnalysis.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace vell::ScreenVocabularySelector {

namespace {

using namespace screentext;

constexpr double namedEntityScore = 5.0;
constexpr double phraseScore = 1.2;
constexpr std::size_t hexadecimalRunLength = 18;
constexpr std::size_t mostWordsInCandidate = 4;

struct Candidate {
    std::string spelling;
    std::string key;
    double score = 0;
};

struct Candidates {
    std::unordered_map<std::string, Candidate> byKey;
    std::vector<std::string> order; // keys in first-stored order, for a stable final pass

    // A key's stored candidate changes only for a strictly higher score.
    void add(std::string spelling, double score) {
        std::string key = VocabularyInputSnapshot::key(spelling);
        auto found = byKey.find(key);
        if (found == byKey.end()) {
            order.push_back(key);
            byKey.emplace(key, Candidate{std::move(spelling), key, score});
        } else if (score > found->second.score) {
            found->second.spelling = std::move(spelling);
            found->second.score = score;
        }
    }
};

std::string spellingOf(std::string_view text) {
    return withoutSentencePeriod(normalize(text));
}

bool phraseCarriesEvidence(const std::vector<WordOccurrence>& contentWords,
                           const std::vector<std::string>& namedEntities,
                           const WordCommonness* commonness) {
    if (!commonness || !commonness->hasVocabulary()) {
        return true;
    }
    std::unordered_set<std::string> entityKeys;
    for (const auto& entity : namedEntities) {
        std::size_t start = 0;
        while (start <= entity.size()) {
            const auto space = entity.find(' ', start);
            const auto word = entity.substr(start, space == std::string::npos ? std::string::npos
                                                                              : space - start);
            if (!word.empty()) {
                entityKeys.insert(VocabularyInputSnapshot::key(word));
            }
            if (space == std::string::npos) {
                break;
            }
            start = space + 1;
        }
    }
    for (const auto& occurrence : contentWords) {
        if (entityKeys.count(VocabularyInputSnapshot::key(occurrence.word)) > 0 ||
            occurrence.word.find(' ') != std::string::npos ||
            !commonness->isOrdinary(occurrence.word)) {
            return true;
        }
    }
    return false;
}

} // namespace

const std::set<std::string>& Options::chromeRoles() {
    static const std::set<std::string> roles = {
        "AXButton",      "AXCheckBox",    "AXDisclosureTriangle",
        "AXIncrementor", "AXMenu",        "AXMenuBar",
        "AXMenuBarItem", "AXMenuButton",  "AXMenuItem",
        "AXPopUpButton", "AXRadioButton", "AXScrollBar",
        "AXSlider",      "AXSplitter",    "AXStepper",
        "AXTab",         "AXTabGroup",    "AXToolbar"};
    return roles;
}

const Options& Options::shipping() {
    static const Options options = [] {
        Options shipping;
        shipping.excludedRoles = chromeRoles();
        return shipping;
    }();
    return options;
}

bool isSafeCandidate(const std::string& spelling, const Options& options) {
    if (!hasEnoughCharacters(spelling, options.minimumCharacters,
                             options.compactTermsRequireDigit)) {
        return false;
    }
    const auto characters = characterCount(spelling);
    if (characters > longestWord) {
        return false;
    }
    if (spelling.find("<|") != std::string::npos || spelling.find("|>") != std::string::npos) {
        return false;
    }
    std::size_t scalars = 0;
    std::size_t digits = 0;
    bool control = false;
    bool onlyHexadecimal = true;
    for (std::size_t offset = 0; offset < spelling.size();) {
        const auto decoded = text::decodeScalar(spelling, offset);
        const auto c = static_cast<UChar32>(decoded.scalar);
        ++scalars;
        const auto category = u_charType(c);
        control = control || category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
        digits += category == U_DECIMAL_DIGIT_NUMBER ? 1 : 0;
        onlyHexadecimal =
            onlyHexadecimal && (std::isxdigit(c < 0x80 ? c : 0) != 0 || c == '-' || c == '_');
        offset += decoded.length;
    }
    if (control) {
        return false;
    }
    std::size_t pieces = 0;
    bool inPiece = false;
    for (const char c : spelling) {
        if (c == ' ') {
            inPiece = false;
        } else if (!inPiece) {
            inPiece = true;
            ++pieces;
        }
    }
    if (pieces > mostWordsInCandidate) {
        return false;
    }
    if (static_cast<double>(digits) > options.maximumDigitShare * static_cast<double>(scalars)) {
        return false;
    }
    if (characters >= hexadecimalRunLength && onlyHexadecimal) {
        return false;
    }
    const auto addresses = emails(spelling);
    if (addresses.size() == 1 && addresses.front() == spelling) {
        return true;
    }
    return !containsSensitivePattern(spelling);
}

std::vector<ScreenTextObservation> bounded(const std::vector<ScreenTextObservation>& observations,
                                           const Options& options,
                                           const std::function<bool()>& shouldCancel) {
    std::vector<ScreenTextObservation> cut;
    std::int64_t total = 0;
    for (const auto& observation : observations) {
        if (shouldCancel()) {
            return {};
        }
        auto copy = observation;
        if (static_cast<std::int64_t>(characterCount(copy.text)) >
            options.maximumCharactersPerObservation) {
            copy.text = std::string(
                text::graphemeSuffix(copy.text, static_cast<std::size_t>(std::max<std::int64_t>(
                                                    options.maximumCharactersPerObservation, 0))));
        }
        total += static_cast<std::int64_t>(characterCount(copy.text));
        cut.push_back(std::move(copy));
    }
    if (static_cast<std::int64_t>(cut.size()) <= options.maximumObservations &&
        total <= options.maximumTotalCharacters) {
        return cut;
    }
    std::vector<std::size_t> order(cut.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return cut[a].region.height > cut[b].region.height;
    });
    std::int64_t budget = options.maximumTotalCharacters;
    std::vector<std::size_t> chosen;
    for (const auto index : order) {
        if (shouldCancel()) {
            return {};
        }
        if (static_cast<std::int64_t>(chosen.size()) >= options.maximumObservations) {
            break;
        }
        const auto length = static_cast<std::int64_t>(characterCount(cut[index].text));
        if (length > budget) {
            continue;
        }
        chosen.push_back(index);
        budget -= length;
    }
    std::sort(chosen.begin(), chosen.end());
    std::vector<ScreenTextObservation> result;
    for (const auto index : chosen) {
        result.push_back(std::move(cut[index]));
    }
    return result;
}

std::vector<EphemeralVocabularyTerm> select(const std::vector<ScreenTextObservation>& observations,
                                            const Options& options,
                                            const std::optional<std::string>& languageCode,
                                            const std::function<bool()>& shouldCancel) {
    if (shouldCancel() || options.maximumCount <= 0) {
        return {};
    }
    std::unordered_set<std::string> visibleWords;
    for (const auto& observation : observations) {
        if (observation.source == ScreenTextSource::opticalCharacterRecognition) {
            for (const auto& occurrence : wordOccurrences(normalize(observation.text))) {
                visibleWords.insert(VocabularyInputSnapshot::key(occurrence.word));
            }
        }
    }
    std::optional<WordCommonness> commonness;
    if (options.commonWordPenalty > 0 || options.requiresEvidenceInPhrases ||
        options.ordinaryWordsRequireEvidence) {
        commonness.emplace(languageCode, options.wordListDirectory);
    }
    const WordCommonness* words = commonness ? &*commonness : nullptr;

    Candidates candidates;
    std::unordered_map<std::string, LinguisticAnalysis> analyses;
    for (const auto& observation : bounded(observations, options, shouldCancel)) {
        if (shouldCancel()) {
            return {};
        }
        const std::string text = normalize(observation.text);
        const std::string plain = withoutEmails(text);
        if (text.empty() ||
            (observation.role && options.excludedRoles.count(*observation.role) > 0)) {
            continue;
        }
        for (const auto& address : emails(text)) {
            auto spelling = spellingOf(address);
            if (isSafeCandidate(spelling, options)) {
                candidates.add(std::move(spelling), technicalShapeScore(address));
            }
        }
        LinguisticAnalysis analysis;
        if (options.usesLinguisticAnalysis) {
            auto found = analyses.find(plain);
            if (found == analyses.end()) {
                found =
                    analyses.emplace(plain, linguisticAnalysis(plain, languageCode, words)).first;
            }
            analysis = found->second;
        }
        for (const auto& entity : analysis.namedEntities) {
            auto spelling = spellingOf(entity);
            if (isSafeCandidate(spelling, options)) {
                candidates.add(std::move(spelling), namedEntityScore);
            }
        }
        const bool lowercaseText = containsLowercaseWord(plain);
        const auto occurrences = wordOccurrences(plain);
        std::vector<WordOccurrence> content;
        for (const auto& occurrence : occurrences) {
            if (analysis.functionWordKeys.count(VocabularyInputSnapshot::key(occurrence.word)) ==
                0) {
                content.push_back(occurrence);
            }
        }
        if (content.size() == occurrences.size() && content.size() >= 2 && content.size() <= 4 &&
            characterCount(plain) <= longestWord && !containsSensitivePattern(plain) &&
            (!options.requiresNameLikeWordInPhrases || containsNameLikeWord(plain)) &&
            (!options.requiresEvidenceInPhrases ||
             phraseCarriesEvidence(content, analysis.namedEntities, words))) {
            const double score =
                phraseScore + (options.appliesShapeScoreToPhrases ? technicalShapeScore(plain) : 0);
            auto spelling = spellingOf(plain);
            if (isSafeCandidate(spelling, options)) {
                candidates.add(std::move(spelling), score);
            }
        }
        for (const auto& occurrence : content) {
            if (shouldCancel()) {
                return {};
            }
            const bool capitalised =
                !occurrence.word.empty() &&
                u_isUUppercase(static_cast<UChar32>(text::decodeScalar(occurrence.word, 0).scalar));
            const double bonus = lowercaseText && capitalised && !occurrence.opensSentence
                                     ? options.unexpectedCapitalBonus
                                     : 0;
            auto spelling = spellingOf(occurrence.word);
            if (isSafeCandidate(spelling, options)) {
                candidates.add(std::move(spelling), bonus + technicalShapeScore(occurrence.word));
            }
        }
    }
    if (shouldCancel()) {
        return {};
    }

    std::vector<Candidate> scored;
    for (const auto& key : candidates.order) {
        if (shouldCancel()) {
            return {};
        }
        Candidate candidate = candidates.byKey.at(key);
        if (words && words->hasVocabulary() && candidate.spelling.find(' ') == std::string::npos &&
            words->isOrdinary(candidate.spelling)) {
            if (options.ordinaryWordsRequireEvidence && candidate.score <= 0) {
                continue;
            }
            candidate.score -= options.commonWordPenalty;
        }
        if (options.unseenAccessibilityWeight != 1.0 && visibleWords.count(candidate.key) == 0) {
            candidate.score *= options.unseenAccessibilityWeight;
        }
        scored.push_back(std::move(candidate));
    }
    if (shouldCancel()) {
        return {};
    }
    const auto locale = text::Locale::current();
    std::stable_sort(scored.begin(), scored.end(), [&](const Candidate& a, const Candidate& b) {
        if (a.score != b.score) {
            return a.score > b.score;
        }
        return text::localizedStandardCompare(a.spelling, b.spelling, locale) < 0;
    });
    std::vector<EphemeralVocabularyTerm> terms;
    for (const auto& candidate : scored) {
        if (static_cast<std::int64_t>(terms.size()) >= options.maximumCount) {
            break;
        }
        terms.push_back(
            EphemeralVocabularyTerm{candidate.spelling, static_cast<std::int64_t>(terms.size())});
    }
    return terms;
}

std::vector<EphemeralVocabularyTerm> select(const std::vector<ScreenTextObservation>& observations,
                                            std::int64_t maximumCount,
                                            const std::optional<std::string>& languageCode) {
    Options options = Options::shipping();
    options.maximumCount = maximumCount;
    return select(observations, options, languageCode, [] { return isCancelled(); });
}

} // namespace vell::ScreenVocabularySelector
