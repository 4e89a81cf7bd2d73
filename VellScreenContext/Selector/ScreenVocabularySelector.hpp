#pragma once

// Turns the texts read from the dictation's target window into a short ranked list of terms
// that bias recognition for that one dictation: names, capitalised and technically shaped words,
// short name-like phrases and e-mail addresses; never web addresses or domain names. Keeps no
// state between calls; synchronous and reentrant, on the caller's thread.

#include "VellScreenContext/Records/ScreenContextRecords.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vell {

namespace ScreenVocabularySelector {

struct Options {
    std::int64_t maximumCount = 50;
    std::set<std::string> excludedRoles;
    std::int64_t minimumCharacters = 2;
    double maximumDigitShare = 0.5;
    double unseenAccessibilityWeight = 1.0;
    bool compactTermsRequireDigit = false;
    bool usesLinguisticAnalysis = true;
    std::int64_t maximumObservations = 600;
    std::int64_t maximumCharactersPerObservation = 16000;
    std::int64_t maximumTotalCharacters = 120000;
    double commonWordPenalty = 4.0;
    double unexpectedCapitalBonus = 1.5;
    bool appliesShapeScoreToPhrases = false;
    bool requiresNameLikeWordInPhrases = true;
    bool requiresEvidenceInPhrases = true;
    bool ordinaryWordsRequireEvidence = true;
    // Where the per-language word lists are.
    std::string wordListDirectory = "/usr/share/dict";

    // The configuration every dictation uses.
    static const Options& shipping();
    // Roles of window chrome (buttons, menus, bars, tabs) whose text is no content.
    static const std::set<std::string>& chromeRoles();
};

// Best first; each term's rank is its position. `shouldCancel` is polled throughout; a true
// answer ends the call with an empty list.
std::vector<EphemeralVocabularyTerm> select(const std::vector<ScreenTextObservation>& observations,
                                            const Options& options,
                                            const std::optional<std::string>& languageCode,
                                            const std::function<bool()>& shouldCancel);

// The same with the shipping options, at most `maximumCount` terms, cancelled with the task.
std::vector<EphemeralVocabularyTerm> select(const std::vector<ScreenTextObservation>& observations,
                                            std::int64_t maximumCount,
                                            const std::optional<std::string>& languageCode);

// The observations considered: each cut to its last characters, and when there are too many
// or too much text, those covering more of the window's height first, kept in reading order.
std::vector<ScreenTextObservation> bounded(const std::vector<ScreenTextObservation>& observations,
                                           const Options& options,
                                           const std::function<bool()>& shouldCancel);

bool isSafeCandidate(const std::string& spelling, const Options& options);

} // namespace ScreenVocabularySelector

} // namespace vell
