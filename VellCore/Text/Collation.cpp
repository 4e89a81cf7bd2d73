#include "VellCore/Text/Collation.hpp"

#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/ICUSupport.hpp"
#include "VellCore/Text/Normalization.hpp"

#include <map>
#include <memory>
#include <unicode/coll.h>

namespace vell::text {
namespace {

enum class Ordering { caseFoldedTertiary, fileBrowser };

// Creating a collator loads and builds tables (tens of microseconds), so each thread keeps one
// per locale and kind. Collators are not shared across threads.
icu::Collator& collator(const Locale& locale, Ordering ordering) {
    thread_local std::map<std::pair<std::string, Ordering>, std::unique_ptr<icu::Collator>> cache;
    auto& slot = cache[{locale.identifier(), ordering}];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> created(
            icu::Collator::createInstance(icuLocale(locale), status));
        detail::throwIfFailed(status, "Creating a collator");
        created->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
        created->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
        if (ordering == Ordering::fileBrowser) {
            created->setAttribute(UCOL_STRENGTH, UCOL_SECONDARY, status);
            created->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        } else {
            created->setAttribute(UCOL_STRENGTH, UCOL_TERTIARY, status);
        }
        detail::throwIfFailed(status, "Configuring a collator");
        slot = std::move(created);
    }
    return *slot;
}

std::weak_ordering collate(icu::Collator& collator, std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator.compareUTF8(detail::piece(a), detail::piece(b), status);
    detail::throwIfFailed(status, "Comparing texts");
    return result == UCOL_LESS ? std::weak_ordering::less
                               : (result == UCOL_GREATER ? std::weak_ordering::greater
                                                         : std::weak_ordering::equivalent);
}

} // namespace

std::weak_ordering localizedCaseInsensitiveCompare(std::string_view a, std::string_view b,
                                                   const Locale& locale) {
    // A collator can ignore case only together with width and other tertiary differences, which
    // must stay significant here. Folding case first and then comparing at full strength leaves
    // exactly the case differences out.
    // Folding the composed form keeps canonically equivalent spellings equal (marks in another
    // order, or "I" + U+0307 under Turkish rules).
    return collate(collator(locale, Ordering::caseFoldedTertiary), caseFolded(toNFC(a), locale),
                   caseFolded(toNFC(b), locale));
}

std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b,
                                            const Locale& locale) {
    std::string aStorage;
    std::string bStorage;
    return collate(collator(locale, Ordering::fileBrowser), detail::wellFormed(a, aStorage),
                   detail::wellFormed(b, bStorage));
}

} // namespace vell::text
