#include "VellScreenContext/Selector/WordCommonness.hpp"

#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/UTF8.hpp"

#include <fstream>
#include <map>
#include <mutex>
#include <unicode/uchar.h>

namespace vell {

namespace {

struct Language {
    const char* file;
    bool capitalisedWordsAreOrdinary;
};

Language languageOf(const std::optional<std::string>& code) {
    const std::string prefix = code ? text::lowercased(code->substr(0, 2)) : "";
    if (prefix == "es") {
        return {"spanish", false};
    }
    if (prefix == "fr") {
        return {"french", false};
    }
    if (prefix == "de") {
        return {"ngerman", true};
    }
    if (prefix == "it") {
        return {"italian", false};
    }
    if (prefix == "pt") {
        return {"portuguese", false};
    }
    return {"american-english", false};
}

std::shared_ptr<const WordCommonness::Vocabulary> load(const std::string& path,
                                                       bool capitalisedWordsAreOrdinary) {
    std::ifstream input(path);
    if (!input) {
        return nullptr;
    }
    auto words = std::make_shared<WordCommonness::Vocabulary>();
    std::string line;
    while (std::getline(input, line)) {
        if (line.empty()) {
            continue;
        }
        const char32_t first = text::decodeScalar(line, 0).scalar;
        if (!capitalisedWordsAreOrdinary && u_isUUppercase(static_cast<UChar32>(first))) {
            continue;
        }
        words->insert(text::lowercased(line));
    }
    return words;
}

} // namespace

WordCommonness::WordCommonness(const std::optional<std::string>& languageCode,
                               const std::string& directory) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Vocabulary>> loaded;
    const auto language = languageOf(languageCode);
    const std::string path = directory + "/" + language.file;
    std::lock_guard lock(mutex);
    auto found = loaded.find(path);
    if (found == loaded.end()) {
        found = loaded.emplace(path, load(path, language.capitalisedWordsAreOrdinary)).first;
    }
    vocabulary_ = found->second;
}

bool WordCommonness::isOrdinary(std::string_view word) const {
    return vocabulary_ && vocabulary_->count(text::lowercased(word)) > 0;
}

} // namespace vell
