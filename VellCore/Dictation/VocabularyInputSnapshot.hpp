#pragma once

// The frozen vocabulary input of one recognition session: the saved dictionary plus the
// session-only terms read from the screen and the application names the user may say, and the
// one ordered, de-duplicated term list composed from them. Plain values without I/O.

#include "VellCore/Dictation/DictionarySnapshot.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Records/DictionaryTerm.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vell {

// A session-only term (screen or application); never persisted.
struct EphemeralVocabularyTerm {
    // The spelling as found; it becomes the `canonical` of the composed term.
    std::string canonical;
    // Priority within its list: lower ranks come first and survive caps.
    std::int64_t rank = 0;

    friend bool operator==(const EphemeralVocabularyTerm& a, const EphemeralVocabularyTerm& b);
};

// One composed term with its bias weight; never persisted.
struct WeightedVocabularyTerm {
    DictionaryTerm term;
    // 1 for saved and application terms; the caller's screen scale for screen terms.
    float weight = 1.0f;

    friend bool operator==(const WeightedVocabularyTerm& a, const WeightedVocabularyTerm& b);
};

// Outcome of the screen read that supplied the screen terms.
enum class ScreenContextState {
    disabled,              // no screen read was requested for this session
    ready,                 // the read finished and selected terms
    noCandidates,          // the read finished but selected no term
    permissionUnavailable, // the process may not read other applications' text
    targetUnavailable,     // no target window was captured at dictation start
    failed,                // the read ended with an error
    timedOut,              // no result arrived in time; the session went on without it
    cancelled,             // the read was cancelled
};

// The composition: saved terms, then admitted application terms, then admitted screen terms,
// and the admitted spellings of each session-only source.
struct ComposedVocabularySources {
    std::vector<DictionaryTerm> terms;
    std::vector<std::string> application;
    std::vector<std::string> screen;
};

class VocabularyInputSnapshot {
public:
    // `screenTerms` and `applicationTerms` are each held sorted by rank (stable: equal ranks
    // keep their given order).
    VocabularyInputSnapshot(DictionarySnapshot savedDictionary,
                            std::vector<EphemeralVocabularyTerm> screenTerms,
                            ScreenContextState screenContextState,
                            std::vector<EphemeralVocabularyTerm> applicationTerms);

    // The dictionary alone: no session-only terms, screen state `disabled`.
    static VocabularyInputSnapshot savedDictionaryOnly(DictionarySnapshot dictionary);

    // The de-duplication key of a spelling: NFKC, white-space runs collapsed to one space with
    // the ends dropped, then locale-independent lower case. White space alone keys as "".
    static std::string key(std::string_view spelling);

    const DictionarySnapshot& savedDictionary() const { return savedDictionary_; }
    const std::vector<EphemeralVocabularyTerm>& screenTerms() const { return screenTerms_; }
    ScreenContextState screenContextState() const { return screenContextState_; }
    const std::vector<EphemeralVocabularyTerm>& applicationTerms() const {
        return applicationTerms_;
    }

    // Saved + screen + application terms, before caps and de-duplication.
    std::int64_t requestedTermCount() const;

    // Composes the term list with at most `maximumScreenTerms` screen and
    // `maximumApplicationTerms` application terms admitted (0 or less admits none). Saved terms
    // are kept as they are; a session-only term is admitted when its key is not empty and not
    // yet seen, and becomes a term with a fresh random identifier and both times set to `now`.
    ComposedVocabularySources composedSources(std::int64_t maximumScreenTerms,
                                              std::int64_t maximumApplicationTerms, Date now) const;
    std::vector<DictionaryTerm> composedTerms(std::int64_t maximumScreenTerms,
                                              std::int64_t maximumApplicationTerms, Date now) const;
    // The composed terms weighted: the admitted screen terms (the last ones) get
    // `screenScale`, every other term 1.
    std::vector<WeightedVocabularyTerm> composedWeightedTerms(std::int64_t maximumScreenTerms,
                                                              std::int64_t maximumApplicationTerms,
                                                              float screenScale, Date now) const;

    // The keys of all application and screen terms, without caps ("" included when a term
    // yields it).
    std::unordered_set<std::string> ephemeralCanonicalKeys() const;

private:
    DictionarySnapshot savedDictionary_;
    std::vector<EphemeralVocabularyTerm> screenTerms_;
    ScreenContextState screenContextState_;
    std::vector<EphemeralVocabularyTerm> applicationTerms_;
};

} // namespace vell

template <> struct std::hash<vell::EphemeralVocabularyTerm> {
    std::size_t operator()(const vell::EphemeralVocabularyTerm& term) const noexcept;
};
template <> struct std::hash<vell::WeightedVocabularyTerm> {
    std::size_t operator()(const vell::WeightedVocabularyTerm& term) const noexcept;
};
