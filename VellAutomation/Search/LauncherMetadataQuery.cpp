#include "VellAutomation/Search/LauncherMetadataQuery.hpp"

#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/Whitespace.hpp"

namespace vell {
namespace {

// Case, width and (through the compatibility decomposition) most diacritics do not decide a
// match: names and words are folded, decomposed and stripped of combining marks alike.
std::string folded(std::string_view text) {
    const std::string decomposed = text::toNFD(text::toNFKC(text::caseFolded(text)));
    std::string result;
    result.reserve(decomposed.size());
    for (std::size_t i = 0; i < decomposed.size(); ++i) {
        const auto byte = static_cast<unsigned char>(decomposed[i]);
        // Combining diacritical marks U+0300–U+036F: CC 80 – CD AF.
        if ((byte == 0xCC || (byte == 0xCD && i + 1 < decomposed.size() &&
                              static_cast<unsigned char>(decomposed[i + 1]) <= 0xAF)) &&
            i + 1 < decomposed.size()) {
            ++i;
            continue;
        }
        result += decomposed[i];
    }
    return result;
}

} // namespace

LauncherMetadataQuery::LauncherMetadataQuery(platform::FileWalker& walker,
                                             platform::FileWalkLimits limits)
    : walker_(walker), limits_(limits) {}

LauncherSearchSlots& LauncherMetadataQuery::slots() {
    static auto* gate = new LauncherSearchSlots(2); // lives for the rest of the process
    return *gate;
}

std::vector<std::string> LauncherMetadataQuery::queryWords(std::string_view query) {
    std::vector<std::string> words;
    for (const auto word : text::splitWords(query)) {
        words.push_back(folded(word));
    }
    return words;
}

bool LauncherMetadataQuery::nameMatches(std::string_view fileName,
                                        const std::vector<std::string>& words) {
    if (words.empty()) {
        return false;
    }
    const std::string name = folded(fileName);
    for (const auto& word : words) {
        if (name.find(word) == std::string::npos) {
            return false;
        }
    }
    return true;
}

Task<void> LauncherMetadataQuery::paths(std::string query, std::filesystem::path folder,
                                        Receive receive) {
    std::vector<std::string> words = queryWords(query);
    auto search = [this, words = std::move(words), folder = std::move(folder),
                   receive = std::move(receive)]() -> Task<void> {
        platform::FileWalker::Matches matches = [&words](std::string_view name) {
            return nameMatches(name, words);
        };
        co_await walker_.walk(folder, matches, limits_, receive);
    };
    co_await slots().run(std::move(search));
}

} // namespace vell
