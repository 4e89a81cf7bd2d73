#pragma once

// Whether a word is an ordinary word of a language: English, Spanish, French, German, Italian
// or Portuguese, from the system's word lists (English for any other language). A list is read
// once per process and shared read-only. Words the lists spell with a capital are names and do
// not count as ordinary, except in German, whose nouns are all written so.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vell {

class WordCommonness {
public:
    using Vocabulary = std::unordered_set<std::string>;

    // `directory` holds the word lists ("american-english", "spanish", "french", "ngerman",
    // "italian", "portuguese").
    explicit WordCommonness(const std::optional<std::string>& languageCode,
                            const std::string& directory = "/usr/share/dict");

    // Absent when the language's list is not installed: nothing then counts as ordinary.
    const std::shared_ptr<const Vocabulary>& vocabulary() const { return vocabulary_; }
    bool hasVocabulary() const { return vocabulary_ != nullptr; }
    // Whether the list holds the lower-cased word.
    bool isOrdinary(std::string_view word) const;

private:
    std::shared_ptr<const Vocabulary> vocabulary_;
};

} // namespace vell
