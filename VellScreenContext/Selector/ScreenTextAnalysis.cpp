#include "VellScreenContext/Selector/ScreenTextAnalysis.hpp"

#include "VellCore/Dictation/VocabularyInputSnapshot.hpp"
#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>

namespace vell::screentext {

namespace {

std::unique_ptr<icu::RegexPattern> compile(const char16_t* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError error{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString(pattern), 0, error, status));
    return U_SUCCESS(status) ? std::move(compiled) : nullptr;
}

const icu::RegexPattern& tokenExpression() {
    static const auto pattern = compile(uR"([\p{L}\p{M}\p{N}][\p{L}\p{M}\p{N}._+#/\-]+)");
    return *pattern;
}

const icu::RegexPattern& sentenceStartExpression() {
    static const auto pattern = compile(
        uR"((?:^|(?<=[.!?]\s))[^\p{L}\p{M}\p{N}]*([\p{L}\p{M}\p{N}][\p{L}\p{M}\p{N}._+#/\-]*))");
    return *pattern;
}

const icu::RegexPattern& emailExpression() {
    static const auto pattern = compile(
        uR"([\p{L}\p{M}\p{N}!#$%&'*+/=?^_`{|}~\-]+(?:\.[\p{L}\p{M}\p{N}!#$%&'*+/=?^_`{|}~\-]+)*@(?:[\p{L}\p{N}](?:[\p{L}\p{M}\p{N}\-]*[\p{L}\p{N}])?\.)+[\p{L}\p{N}](?:[\p{L}\p{M}\p{N}\-]*[\p{L}\p{N}])?)");
    return *pattern;
}

// The punycode top-level label is tried before the plain one: the engine takes the first
// alternative that matches, and letters alone would stop an "xn--" label after its "xn".
const icu::RegexPattern& bareDomainExpression() {
    static const auto pattern = compile(
        uR"((?i)(?<![\p{L}\p{N}_])(?:[\p{L}\p{N}](?:[\p{L}\p{N}-]{0,61}[\p{L}\p{N}])?\.)+(?:xn--[a-z0-9-]{2,59}|[\p{L}]{2,63})(?::[0-9]{1,5})?(?:[/#?][^\s]*)?)");
    return *pattern;
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Every match of `pattern` in `text`: the matched text, the start of `group` (UTF-16) and the
// group's text.
struct Match {
    std::string text;
    int32_t groupStart = -1;
};

std::vector<Match> matches(const icu::RegexPattern& pattern, const icu::UnicodeString& text,
                           int32_t group = 0) {
    std::vector<Match> found;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    if (U_FAILURE(status)) {
        return found;
    }
    while (matcher->find(status) && U_SUCCESS(status)) {
        Match match;
        match.text = utf8(matcher->group(0, status));
        match.groupStart = matcher->start(group, status);
        if (U_SUCCESS(status)) {
            found.push_back(std::move(match));
        }
        status = U_ZERO_ERROR;
    }
    return found;
}

template <class Visit> void forEachScalar(std::string_view text, Visit visit) {
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = text::decodeScalar(text, offset);
        visit(static_cast<UChar32>(decoded.scalar));
        offset += decoded.length;
    }
}

UChar32 firstScalar(std::string_view text) {
    return text.empty() ? 0 : static_cast<UChar32>(text::decodeScalar(text, 0).scalar);
}

bool isNumber(UChar32 c) {
    return (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}
bool isLetter(UChar32 c) {
    return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0;
}

std::vector<std::string_view> splitOnWhitespace(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    bool inPiece = false;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = text::decodeScalar(text, offset);
        const bool space = u_isUWhiteSpace(static_cast<UChar32>(decoded.scalar));
        if (space && inPiece) {
            pieces.push_back(text.substr(start, offset - start));
            inPiece = false;
        } else if (!space && !inPiece) {
            start = offset;
            inPiece = true;
        }
        offset += decoded.length;
    }
    if (inPiece) {
        pieces.push_back(text.substr(start));
    }
    return pieces;
}

bool inEastAsianBlock(UChar32 c) {
    static constexpr std::pair<UChar32, UChar32> blocks[] = {
        {0x1100, 0x11FF},   {0x2E80, 0x2FFF},   {0x3040, 0x318F}, {0x31A0, 0x31BF},
        {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xAC00, 0xD7AF}, {0xF900, 0xFAFF},
        {0x20000, 0x2FA1F}, {0x30000, 0x323AF},
    };
    return std::any_of(std::begin(blocks), std::end(blocks),
                       [c](const auto& block) { return c >= block.first && c <= block.second; });
}

const std::unordered_set<std::string>& genericTopLevelDomains() {
    static const std::unordered_set<std::string> domains = {
        "ai",  "app", "biz",  "cloud", "co",   "com",    "dev",  "edu",  "gov",   "info",
        "int", "io",  "me",   "mil",   "net",  "online", "org",  "site", "store", "tech",
        "tv",  "xyz", "公司", "中国",  "在线", "商店",   "网站", "网络"};
    return domains;
}

const std::unordered_set<std::string>& technicalFileExtensions() {
    static const std::unordered_set<std::string> extensions = {
        "bash", "c",    "cc",    "cpp",  "cs",  "framework", "go",   "h",   "hpp", "java",
        "js",   "json", "jsx",   "kt",   "kts", "m",         "md",   "mm",  "py",  "rb",
        "rs",   "sh",   "swift", "toml", "ts",  "tsx",       "yaml", "yml", "zsh"};
    return extensions;
}

// The two-letter region codes of ICU's locale data.
const std::unordered_set<std::string>& countryCodeTopLevelDomains() {
    static const std::unordered_set<std::string> codes = [] {
        std::unordered_set<std::string> result;
        for (const char* const* code = icu::Locale::getISOCountries(); *code; ++code) {
            result.insert(text::lowercased(*code));
        }
        return result;
    }();
    return codes;
}

// Function words of each language the word lists cover, lower case. A tagger model would find
// them by their class; a closed list serves the same purpose for these six languages.
const std::unordered_set<std::string>& functionWords(const std::optional<std::string>& code) {
    static const std::map<std::string, std::unordered_set<std::string>> lists = {
        {"en",
         {"a",      "an",      "the",     "this",     "that",    "these",  "those",   "some",
          "any",    "each",    "every",   "no",       "my",      "your",   "his",     "her",
          "its",    "our",     "their",   "i",        "me",      "you",    "he",      "she",
          "it",     "we",      "they",    "him",      "us",      "them",   "who",     "whom",
          "which",  "what",    "mine",    "yours",    "ours",    "theirs", "myself",  "yourself",
          "itself", "of",      "in",      "on",       "at",      "by",     "for",     "with",
          "from",   "to",      "into",    "onto",     "about",   "over",   "under",   "after",
          "before", "between", "through", "during",   "without", "within", "against", "among",
          "upon",   "via",     "per",     "and",      "or",      "but",    "nor",     "so",
          "yet",    "if",      "because", "although", "though",  "while",  "whether", "than",
          "as",     "not",     "up",      "off",      "out",     "oh",     "hey",     "hi",
          "hello",  "wow",     "yes",     "ok",       "okay",    "please"}},
        {"de",
         {"der",   "die",   "das", "den",  "dem",   "des",   "ein",  "eine",    "einen",    "einem",
          "einer", "eines", "ich", "du",   "er",    "sie",   "es",   "wir",     "ihr",      "mich",
          "dich",  "sich",  "uns", "euch", "mein",  "dein",  "sein", "unser",   "euer",     "in",
          "im",    "an",    "am",  "auf",  "aus",   "bei",   "mit",  "nach",    "von",      "vom",
          "zu",    "zum",   "zur", "für",  "über",  "unter", "vor",  "hinter",  "zwischen", "durch",
          "gegen", "ohne",  "um",  "und",  "oder",  "aber",  "denn", "sondern", "dass",     "weil",
          "wenn",  "ob",    "als", "wie",  "nicht", "ja",    "nein", "ach"}},
        {"fr", {"le",   "la",   "les",   "un",    "une",   "des",   "du",    "de",   "d",    "l",
                "ce",   "cet",  "cette", "ces",   "mon",   "ma",    "mes",   "ton",  "ta",   "tes",
                "son",  "sa",   "ses",   "notre", "votre", "leur",  "leurs", "je",   "tu",   "il",
                "elle", "on",   "nous",  "vous",  "ils",   "elles", "me",    "te",   "se",   "lui",
                "y",    "en",   "à",     "au",    "aux",   "dans",  "par",   "pour", "sur",  "sous",
                "avec", "sans", "chez",  "entre", "vers",  "et",    "ou",    "mais", "donc", "or",
                "ni",   "car",  "que",   "qui",   "si",    "ne",    "pas",   "oui",  "non"}},
        {"es",
         {"el",    "la",     "los",     "las",  "un",    "una",   "unos",  "unas",     "lo",
          "al",    "del",    "este",    "esta", "estos", "estas", "ese",   "esa",      "mi",
          "tu",    "su",     "nuestro", "yo",   "tú",    "él",    "ella",  "nosotros", "vosotros",
          "ellos", "ellas",  "me",      "te",   "se",    "nos",   "le",    "les",      "de",
          "en",    "a",      "por",     "para", "con",   "sin",   "sobre", "entre",    "hasta",
          "desde", "hacia",  "y",       "e",    "o",     "u",     "pero",  "sino",     "que",
          "si",    "porque", "no",      "sí",   "ay"}},
        {"it",
         {"il",  "lo",    "la", "i",    "gli", "le",     "un",     "uno",    "una",  "del", "della",
          "dei", "delle", "al", "alla", "nel", "nella",  "questo", "questa", "quel", "mio", "tuo",
          "suo", "io",    "tu", "lui",  "lei", "noi",    "voi",    "loro",   "mi",   "ti",  "si",
          "ci",  "vi",    "di", "a",    "da",  "in",     "con",    "su",     "per",  "tra", "fra",
          "e",   "o",     "ma", "che",  "se",  "perché", "non",    "sì",     "no"}},
        {"pt",
         {"o",     "a",   "os",  "as",  "um",  "uma", "uns",  "umas",   "do",   "da",   "dos",
          "das",   "no",  "na",  "nos", "nas", "ao",  "este", "esta",   "esse", "essa", "meu",
          "minha", "seu", "sua", "eu",  "tu",  "ele", "ela",  "nós",    "vós",  "eles", "elas",
          "me",    "te",  "se",  "lhe", "de",  "em",  "por",  "para",   "com",  "sem",  "sobre",
          "entre", "até", "e",   "ou",  "mas", "que", "se",   "porque", "não",  "sim"}},
    };
    const std::string prefix = code ? text::lowercased(code->substr(0, 2)) : "en";
    const auto found = lists.find(prefix);
    return found != lists.end() ? found->second : lists.at("en");
}

bool isTitleShaped(std::string_view word) {
    if (!u_isUUppercase(firstScalar(word))) {
        return false;
    }
    bool lower = false;
    forEachScalar(word.substr(text::decodeScalar(word, 0).length),
                  [&](UChar32 c) { lower = lower || u_isULowercase(c); });
    return lower;
}

} // namespace

std::size_t characterCount(std::string_view text) {
    return text::graphemeCount(text);
}

std::string normalize(std::string_view text) {
    const std::string composed = text::toNFKC(text);
    std::string joined;
    for (const auto piece : splitOnWhitespace(composed)) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += piece;
    }
    return std::string(text::trimmingWhitespacesAndNewlines(joined));
}

std::string withoutSentencePeriod(std::string word) {
    if (word.size() < 1 || word.back() != '.' ||
        (word.size() >= 2 && word[word.size() - 2] == '.')) {
        return word;
    }
    std::string shortened = word.substr(0, word.size() - 1);
    const auto lastDot = shortened.rfind('.');
    const std::string lastPiece =
        lastDot == std::string::npos ? shortened : shortened.substr(lastDot + 1);
    return characterCount(lastPiece) >= 2 ? shortened : word;
}

std::vector<std::string> emails(std::string_view text) {
    std::vector<std::string> found;
    if (text.find('@') == std::string_view::npos) {
        return found;
    }
    for (auto& match : matches(emailExpression(), unicode(text))) {
        found.push_back(std::move(match.text));
    }
    return found;
}

std::string withoutEmails(std::string_view text) {
    if (text.find('@') == std::string_view::npos) {
        return std::string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto source = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(emailExpression().matcher(source, status));
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    const auto replaced = matcher->replaceAll(icu::UnicodeString(u" "), status);
    return U_SUCCESS(status) ? utf8(replaced) : std::string(text);
}

std::vector<WordOccurrence> wordOccurrences(std::string_view text) {
    std::vector<WordOccurrence> occurrences;
    for (auto& address : emails(text)) {
        if (characterCount(address) <= longestWord) {
            occurrences.push_back({std::move(address), false});
        }
    }
    const auto masked = unicode(withoutEmails(text));
    std::set<int32_t> sentenceStarts;
    for (const auto& match : matches(sentenceStartExpression(), masked, 1)) {
        sentenceStarts.insert(match.groupStart);
    }
    for (auto& match : matches(tokenExpression(), masked)) {
        if (characterCount(match.text) > longestWord) {
            continue;
        }
        occurrences.push_back({withoutSentencePeriod(std::move(match.text)),
                               sentenceStarts.count(match.groupStart) > 0});
    }
    return occurrences;
}

double technicalShapeScore(std::string_view text) {
    std::vector<UChar32> letters;
    bool numeric = false;
    bool technical = false;
    forEachScalar(text, [&](UChar32 c) {
        if (isLetter(c)) {
            letters.push_back(c);
        }
        numeric = numeric || isNumber(c);
        technical = technical || (c < 0x80 && std::string_view("._+#/-").find(
                                                  static_cast<char>(c)) != std::string_view::npos);
    });
    double score = 0;
    if (letters.size() >= 2 &&
        std::all_of(letters.begin(), letters.end(), [](UChar32 c) { return u_isUUppercase(c); })) {
        score += 1.8;
    }
    if (numeric) {
        score += 1.1;
    }
    if (technical) {
        score += 1.1;
    }
    if (letters.size() >= 2 && std::any_of(letters.begin() + 1, letters.end(),
                                           [](UChar32 c) { return u_isUUppercase(c); })) {
        score += 1.4;
    }
    return score;
}

bool hasEnoughCharacters(std::string_view text, std::int64_t minimumCharacters,
                         bool compactTermsRequireDigit) {
    const auto count = characterCount(text);
    if (count > 2) {
        return true;
    }
    if (count < 2) {
        return false;
    }
    bool eastAsian = false;
    int numbers = 0;
    int letters = 0;
    int upperLetters = 0;
    forEachScalar(text, [&](UChar32 c) {
        eastAsian = eastAsian || inEastAsianBlock(c);
        numbers += isNumber(c) ? 1 : 0;
        letters += isLetter(c) ? 1 : 0;
        upperLetters += isLetter(c) && u_isUUppercase(c) ? 1 : 0;
    });
    if (eastAsian) {
        return true;
    }
    if (2 < minimumCharacters) {
        return false;
    }
    if (compactTermsRequireDigit) {
        return numbers > 0 && letters > 0;
    }
    return (numbers > 0 && letters > 0) || upperLetters == 2;
}

bool isLikelyDomain(std::string_view match) {
    const std::string text(match);
    const auto cut = text.find_first_of("/#?");
    const std::string host = cut == std::string::npos ? text : text.substr(0, cut);
    const auto colon = host.find(':');
    const std::string hostName = colon == std::string::npos ? host : host.substr(0, colon);
    std::vector<std::string> labels;
    std::size_t start = 0;
    while (start <= hostName.size()) {
        const auto dot = hostName.find('.', start);
        const auto label =
            hostName.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!label.empty()) {
            labels.push_back(label);
        }
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    if (labels.empty()) {
        return false;
    }
    if (cut != std::string::npos) {
        return true;
    }
    const std::string topLevel = text::lowercased(labels.back());
    if (colon == std::string::npos && technicalFileExtensions().count(topLevel) > 0) {
        return false;
    }
    if (colon != std::string::npos || topLevel.rfind("xn--", 0) == 0) {
        return true;
    }
    return genericTopLevelDomains().count(topLevel) > 0 ||
           countryCodeTopLevelDomains().count(topLevel) > 0;
}

bool containsSensitivePattern(std::string_view text) {
    const std::string lower = text::lowercased(text);
    if (lower.find("://") != std::string::npos || lower.rfind("www.", 0) == 0) {
        return true;
    }
    const auto at = lower.find('@');
    if (at != std::string::npos && lower.find('.', at) != std::string::npos) {
        return true;
    }
    if (lower.find('.') == std::string::npos) {
        return false; // no domain name without a dot
    }
    for (const auto& match : matches(bareDomainExpression(), unicode(lower))) {
        if (isLikelyDomain(match.text)) {
            return true;
        }
    }
    return false;
}

bool containsLowercaseWord(std::string_view text) {
    for (const auto piece : splitOnWhitespace(text)) {
        if (characterCount(piece) >= 2 && u_isULowercase(firstScalar(piece))) {
            return true;
        }
    }
    return false;
}

bool containsNameLikeWord(std::string_view text) {
    for (const auto piece : splitOnWhitespace(text)) {
        bool letter = false;
        forEachScalar(piece, [&](UChar32 c) { letter = letter || isLetter(c); });
        if (characterCount(piece) >= 3 && letter) {
            return true;
        }
    }
    return false;
}

LinguisticAnalysis linguisticAnalysis(std::string_view text,
                                      const std::optional<std::string>& languageCode,
                                      const WordCommonness* commonness) {
    LinguisticAnalysis analysis;
    const auto& function = functionWords(languageCode);
    const auto source = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(languageCode ? languageCode->c_str() : "en");
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(locale, status));
    if (U_FAILURE(status)) {
        return analysis;
    }
    words->setText(source);
    // A name is a run of capitalised words that are neither function words nor ordinary words
    // of the language, separated by single spaces; a sentence break ends it.
    std::string name;
    int32_t nameEnd = -1;
    const auto endName = [&] {
        if (!name.empty()) {
            analysis.namedEntities.push_back(name);
        }
        name.clear();
        nameEnd = -1;
    };
    int32_t start = words->first();
    for (int32_t end = words->next(); end != icu::BreakIterator::DONE;
         start = end, end = words->next()) {
        const auto piece = utf8(source.tempSubStringBetween(start, end));
        if (words->getRuleStatus() == UBRK_WORD_NONE) {
            if (piece != " ") {
                endName();
            }
            continue;
        }
        const std::string lower = text::lowercased(piece);
        const bool isFunction = function.count(lower) > 0;
        if (isFunction) {
            analysis.functionWordKeys.insert(VocabularyInputSnapshot::key(piece));
        }
        const bool nameWord =
            !isFunction && isTitleShaped(piece) && !(commonness && commonness->isOrdinary(piece));
        if (!nameWord) {
            endName();
            continue;
        }
        if (!name.empty() && nameEnd == start - 1) {
            name += ' ';
        } else {
            endName();
        }
        name += piece;
        nameEnd = end;
    }
    endName();
    return analysis;
}

} // namespace vell::screentext
