#include "VellMac/AppModel/DictationRoadDetail.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellMac/AppModel/DictationServices.hpp"
#include "VellScreenContext/Provider/SessionVocabularyResolver.hpp"

#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <fmt/format.h>
#include <typeinfo>

namespace vell {

namespace dictationroad {

Task<bool> sleepUnlessCancelled(std::shared_ptr<Clock> clock, double seconds) {
    try {
        co_await clock->sleep(seconds);
    } catch (const CancellationError&) {
        co_return false;
    }
    co_return !isCancelled();
}

namespace {
// The length of the whitespace character at `i`, or 0.
std::size_t whitespaceAt(std::string_view text, std::size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == ' ' || (byte >= 0x09 && byte <= 0x0D)) {
        return 1;
    }
    const auto next = [&](std::size_t k) {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
    };
    if (byte == 0xC2 && (next(1) == 0x85 || next(1) == 0xA0)) {
        return 2;
    }
    if (byte == 0xE2 && next(1) == 0x80 &&
        ((next(2) >= 0x80 && next(2) <= 0x8A) || next(2) == 0xA8 || next(2) == 0xA9 ||
         next(2) == 0xAF)) {
        return 3;
    }
    if (byte == 0xE3 && next(1) == 0x80 && next(2) == 0x80) {
        return 3;
    }
    return 0;
}
} // namespace

std::size_t wordCount(std::string_view text) {
    std::size_t words = 0;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t space = whitespaceAt(text, i);
        if (space > 0) {
            inWord = false;
            i += space;
            continue;
        }
        if (!inWord) {
            ++words;
            inWord = true;
        }
        ++i;
    }
    return words;
}

std::string shortestDecimal(double value) {
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".eEn") == std::string::npos) {
        text += ".0";
    }
    return text;
}

long long roundedMilliseconds(double seconds) {
    return std::llround(seconds * 1000.0);
}

std::string snakeCase(std::string_view camelCase) {
    std::string text;
    for (const char c : camelCase) {
        if (c >= 'A' && c <= 'Z') {
            text += '_';
            text += static_cast<char>(c - 'A' + 'a');
        } else {
            text += c;
        }
    }
    return text;
}

std::string errorTypeName(const std::exception_ptr& error) {
    const char* mangled = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        mangled = typeid(caught).name();
    } catch (...) {
        return "unknown";
    }
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    return name;
}

void ScreenVocabularySealer::seal() {
    resolver_->seal();
}

namespace {
std::string_view stateName(ScreenContextState state) {
    switch (state) {
    case ScreenContextState::disabled:
        return "disabled";
    case ScreenContextState::ready:
        return "ready";
    case ScreenContextState::noCandidates:
        return "noCandidates";
    case ScreenContextState::permissionUnavailable:
        return "permissionUnavailable";
    case ScreenContextState::targetUnavailable:
        return "targetUnavailable";
    case ScreenContextState::failed:
        return "failed";
    case ScreenContextState::timedOut:
        return "timedOut";
    case ScreenContextState::cancelled:
        return "cancelled";
    }
    return "failed";
}
} // namespace

std::string screenVocabularyDetail(const std::optional<ScreenContextTarget>& target,
                                   const ScreenContextResult& result) {
    const std::string app =
        target && target->bundleIdentifier ? *target->bundleIdentifier : std::string("unknown");
    const auto& statistics = result.statistics;
    return fmt::format("app={}; state={}; candidates={}; walk_ms={:.1f}; selection_ms={:.1f}; "
                       "elements={}; with_text={}; off_window={}; secure_skipped={}; "
                       "truncated={}; stop={}",
                       app, stateName(result.state), result.terms.size(),
                       result.timing.captureDuration * 1000, result.timing.selectionDuration * 1000,
                       statistics.elementsVisited, statistics.elementsWithText,
                       statistics.elementsOutsideWindow, statistics.secureFieldsSkipped,
                       statistics.elementsTruncated, statistics.stop);
}

} // namespace dictationroad

} // namespace vell
