#include "VellCore/Notes/RTFReader.hpp"

#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/UTF8.hpp"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace vell {

struct RTFReader::Converter {
    UConverter* handle = nullptr;
    explicit Converter(UConverter* h) : handle(h) {}
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() { ucnv_close(handle); }
};

namespace {

bool isLetter(std::uint8_t b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}
bool isDigit(std::uint8_t b) {
    return b >= '0' && b <= '9';
}

std::optional<int> hexValue(std::uint8_t b) {
    if (isDigit(b))
        return b - '0';
    if (b >= 'a' && b <= 'f')
        return b - 'a' + 10;
    if (b >= 'A' && b <= 'F')
        return b - 'A' + 10;
    return std::nullopt;
}

// Two characters as an unsigned byte in base 16, as a lenient number parser reads them: two
// hex digits, a plus sign before one digit, or a minus sign before 0.
std::optional<std::uint8_t> hexByte(std::uint8_t first, std::uint8_t second) {
    auto low = hexValue(second);
    if (!low)
        return std::nullopt;
    if (first == '+')
        return static_cast<std::uint8_t>(*low);
    if (first == '-')
        return *low == 0 ? std::optional<std::uint8_t>(0) : std::nullopt;
    auto high = hexValue(first);
    if (!high)
        return std::nullopt;
    return static_cast<std::uint8_t>(*high * 16 + *low);
}

void appendLatin1(std::string& out, std::uint8_t byte) {
    text::appendUTF8(out, static_cast<char32_t>(byte));
}

std::shared_ptr<RTFReader::Converter> openConverter(const std::string& name);

std::string decodeUnits(const std::u16string& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            text::appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            text::appendUTF8(out, text::replacementCharacter);
        } else {
            text::appendUTF8(out, unit);
        }
    }
    return out;
}

std::optional<std::string> hyperlink(const std::string& instruction) {
    std::size_t word = instruction.find("HYPERLINK");
    if (word == std::string::npos)
        return std::nullopt;
    std::size_t open = instruction.find('"', word + 9);
    if (open == std::string::npos)
        return std::nullopt;
    std::size_t close = instruction.find('"', open + 1);
    if (close == std::string::npos || close == open + 1)
        return std::nullopt;
    return instruction.substr(open + 1, close - open - 1);
}

bool isMonospace(const std::string& family, std::string name) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!name.empty() && isBlank(name.back()))
        name.pop_back();
    name.erase(0, std::min(name.size(), static_cast<std::size_t>(
                                            std::find_if_not(name.begin(), name.end(), isBlank) -
                                            name.begin())));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (family == "fmodern" || name.ends_with("mono"))
        return true;
    for (std::string_view part :
         {"menlo", "monaco", "courier", "consola", "mono-", "monospace", "sfmono", "firacode"}) {
        if (name.find(part) != std::string::npos)
            return true;
    }
    return false;
}

bool isSkippedDestination(std::string_view word) {
    static constexpr std::array<std::string_view, 17> words = {
        "colortbl",    "expandedcolortbl", "stylesheet",  "info",    "pict",     "header", "footer",
        "headerl",     "headerr",          "footerl",     "footerr", "footnote", "object", "shp",
        "NeXTGraphic", "leveltext",        "levelnumbers"};
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::optional<char32_t> characterFor(std::string_view word) {
    static constexpr std::array<std::pair<std::string_view, char32_t>, 9> table = {
        {{"line", U'\u2028'},
         {"tab", U'\t'},
         {"emdash", U'\u2014'},
         {"endash", U'\u2013'},
         {"bullet", U'\u2022'},
         {"lquote", U'\u2018'},
         {"rquote", U'\u2019'},
         {"ldblquote", U'\u201C'},
         {"rdblquote", U'\u201D'}}};
    for (const auto& [name, character] : table) {
        if (name == word)
            return character;
    }
    return std::nullopt;
}

bool flag(std::optional<std::int64_t> parameter) {
    return !parameter || *parameter != 0;
}

// Byte equality, as the editor writes one target the same way each time; cheap for one shared
// target.
bool sameTarget(const NoteRichText::LinkTarget& a, const NoteRichText::LinkTarget& b) {
    return a == b || (a && b && *a == *b);
}

std::shared_ptr<RTFReader::Converter> openConverter(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* handle = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status) || !handle)
        return nullptr;
    status = U_ZERO_ERROR;
    ucnv_setToUCallBack(handle, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return std::make_shared<RTFReader::Converter>(handle);
}

// The converter for a Windows code page number, or nothing when none is known.
std::shared_ptr<RTFReader::Converter> codePage(std::int64_t number) {
    if (number < 0 || number > 4294967295LL)
        return nullptr;
    std::string digits = std::to_string(number);
    for (const std::string& name : {"windows-" + digits, "cp" + digits, "ibm-" + digits}) {
        if (auto converter = openConverter(name))
            return converter;
    }
    return nullptr;
}

} // namespace

std::optional<RTFReader> RTFReader::make(const Bytes& data) {
    static constexpr std::string_view signature = "{\\rtf";
    if (data.size() < signature.size() ||
        !std::equal(signature.begin(), signature.end(), data.begin())) {
        return std::nullopt;
    }
    return RTFReader(data);
}

RTFReader::RTFReader(const Bytes& data) : bytes_(data), encoding_(codePage(1252)) {}

bool RTFReader::inTextDestination() const {
    return state_.destination == Destination::text || state_.destination == Destination::listText;
}

NoteRichText RTFReader::read() {
    while (!finished_) {
        if (index_ >= bytes_.size()) {
            flush();
            finishParagraph();
            break;
        }
        std::uint8_t byte = bytes_[index_++];
        switch (byte) {
        case '\\':
            controlWord();
            break;
        case '{':
            openGroup();
            break;
        case '}':
            flush();
            if (stack_.size() == 1) {
                finishParagraph();
                finished_ = true;
            } else {
                closeGroup();
            }
            break;
        case 10:
        case 13:
            break;
        default:
            bytePath(byte);
        }
    }
    finished_ = true;
    return NoteRichText{std::move(paragraphs_)};
}

void RTFReader::controlWord() {
    if (index_ >= bytes_.size())
        return;
    if (!isLetter(bytes_[index_])) {
        controlSymbol(bytes_[index_++]);
        return;
    }
    std::string word;
    while (index_ < bytes_.size() && isLetter(bytes_[index_]) && word.size() < 32)
        word += static_cast<char>(bytes_[index_++]);
    bool negative = false;
    if (index_ < bytes_.size() && bytes_[index_] == '-') {
        negative = true;
        ++index_;
    }
    std::optional<std::int64_t> parameter;
    for (int digits = 0; digits < 10 && index_ < bytes_.size() && isDigit(bytes_[index_]);
         ++digits) {
        parameter = parameter.value_or(0) * 10 + (bytes_[index_++] - '0');
    }
    if (parameter && negative)
        parameter = -*parameter;
    if (index_ < bytes_.size() && bytes_[index_] == ' ')
        ++index_;
    applyWord(word, parameter);
}

void RTFReader::controlSymbol(std::uint8_t symbol) {
    switch (symbol) {
    case 9:
        bytePath('\t');
        return;
    case 10:
    case 13:
        applyWord("par", std::nullopt);
        return;
    case '\\':
    case '{':
    case '}':
        bytePath(symbol);
        return;
    case '\'':
        hexEscape();
        return;
    case '_':
        characterWord(U'\u2011');
        return;
    case '~':
        characterWord(U'\u00A0');
        return;
    case '*': {
        std::string letters;
        if (index_ < bytes_.size() && bytes_[index_] == '\\') {
            for (std::size_t at = index_ + 1;
                 at < bytes_.size() && isLetter(bytes_[at]) && letters.size() < 32; ++at) {
                letters += static_cast<char>(bytes_[at]);
            }
        }
        if (letters != "fldinst" && letters != "listtable" && letters != "listoverridetable") {
            state_.destination = Destination::skip;
        }
        return;
    }
    default:
        return;
    }
}

void RTFReader::hexEscape() {
    if (bytes_.size() - index_ < 2)
        return;
    std::optional<std::uint8_t> byte = hexByte(bytes_[index_], bytes_[index_ + 1]);
    if (!byte)
        return;
    index_ += 2;
    if (skipCount_ > 0) {
        --skipCount_;
        return;
    }
    if (inTextDestination()) {
        flushUnits();
        pendingBytes_ += static_cast<char>(*byte);
    } else {
        destinationBytePath(*byte);
    }
}

void RTFReader::bytePath(std::uint8_t byte) {
    if (skipCount_ > 0) {
        --skipCount_;
        return;
    }
    if (inTextDestination()) {
        if (byte >= 128) {
            flushUnits();
            pendingBytes_ += static_cast<char>(byte);
        } else {
            flush();
            emit(std::string(1, static_cast<char>(byte)));
        }
        return;
    }
    destinationBytePath(byte);
}

void RTFReader::destinationBytePath(std::uint8_t byte) {
    if (state_.destination == Destination::fontTable) {
        if (byte == ';')
            finishFontEntry();
        else
            appendLatin1(fontName_, byte);
    } else if (state_.destination == Destination::fieldInstruction) {
        appendLatin1(fieldInstruction_, byte);
    }
}

void RTFReader::characterWord(char32_t character) {
    if (!inTextDestination())
        return;
    if (skipCount_ > 0) {
        --skipCount_;
        return;
    }
    flush();
    std::string text;
    text::appendUTF8(text, character);
    emit(text);
}

void RTFReader::applyWord(const std::string& word, std::optional<std::int64_t> parameter) {
    switch (state_.destination) {
    case Destination::skip:
        return;
    case Destination::listTable:
    case Destination::list:
    case Destination::listLevel:
    case Destination::listOverrideTable:
    case Destination::listOverride:
        applyListWord(word, parameter);
        return;
    case Destination::fontTable:
        if (word == "f") {
            finishFontEntry();
            fontNumber_ = parameter.value_or(0);
        } else if (word == "fnil" || word == "froman" || word == "fswiss" || word == "fmodern" ||
                   word == "fscript" || word == "fdecor" || word == "ftech" || word == "fbidi") {
            fontFamily_ = word;
        }
        return;
    default:
        applyTextWord(word, parameter);
    }
}

bool RTFReader::applyListWord(const std::string& word, std::optional<std::int64_t> parameter) {
    switch (state_.destination) {
    case Destination::listTable:
        if (word != "list")
            return false;
        state_.destination = Destination::list;
        state_.closesList = true;
        currentList_ = {0, {}};
        return true;
    case Destination::list:
        if (word == "listlevel") {
            state_.destination = Destination::listLevel;
            currentList_.second.push_back({});
        } else if (word == "listid") {
            currentList_.first = parameter.value_or(0);
        } else if (word == "listname") {
            state_.destination = Destination::skip;
        } else {
            return false;
        }
        return true;
    case Destination::listLevel:
        if (word == "levelnfc" && !currentList_.second.empty())
            currentList_.second.back().format = parameter.value_or(0);
        else if (word == "levelstartat" && !currentList_.second.empty())
            currentList_.second.back().start = parameter.value_or(1);
        else if (word == "leveltext" || word == "levelnumbers")
            state_.destination = Destination::skip;
        else
            return false;
        return true;
    case Destination::listOverrideTable:
        if (word != "listoverride")
            return false;
        state_.destination = Destination::listOverride;
        state_.closesOverride = true;
        currentOverride_ = {};
        return true;
    case Destination::listOverride:
        if (word == "listid")
            currentOverride_.first = parameter;
        else if (word == "ls")
            currentOverride_.second = parameter;
        else
            return false;
        return true;
    default:
        return false;
    }
}

void RTFReader::applyTextWord(const std::string& word, std::optional<std::int64_t> parameter) {
    if (auto character = characterFor(word)) {
        characterWord(*character);
    } else if (word == "u") {
        if (!parameter)
            return;
        if (inTextDestination()) {
            flushBytes();
            pendingUnits_ += static_cast<char16_t>(static_cast<std::uint64_t>(*parameter) & 0xFFFF);
        }
        skipCount_ = state_.unicodeSkip;
    } else if (word == "uc") {
        state_.unicodeSkip = std::max<std::int64_t>(parameter.value_or(1), 0);
    } else if (word == "par" || word == "cell") {
        flush();
        finishParagraph();
    } else if (word == "listtext") {
        flush();
        state_.destination = Destination::listText;
    } else if (word == "b" || word == "i" || word == "strike" || word == "striked") {
        flush();
        (word == "b"   ? state_.bold
         : word == "i" ? state_.italic
                       : state_.strikethrough) = flag(parameter);
    } else if (word == "f") {
        flush();
        state_.font = parameter.value_or(0);
    } else if (word == "fs") {
        flush();
        state_.fontSize = parameter.value_or(24);
    } else if (word == "plain") {
        flush();
        state_.bold = state_.italic = state_.strikethrough = false;
        state_.font = 0;
        state_.fontSize = 24;
    } else if (word == "pard") {
        flush();
        state_.listOverride.reset();
        state_.listLevel = state_.lineHeight = state_.spaceBefore = state_.spaceAfter = 0;
    } else if (word == "ls") {
        state_.listOverride = parameter;
    } else if (word == "ilvl") {
        state_.listLevel = std::max<std::int64_t>(parameter.value_or(0), 0);
    } else if (word == "sl") {
        state_.lineHeight = parameter.value_or(0);
    } else if (word == "sb") {
        state_.spaceBefore = parameter.value_or(0);
    } else if (word == "sa") {
        state_.spaceAfter = parameter.value_or(0);
    } else if (word == "ansicpg") {
        if (auto converter = codePage(parameter.value_or(1252)))
            encoding_ = std::move(converter);
    } else if (word == "mac") {
        if (auto converter = openConverter("macintosh"))
            encoding_ = std::move(converter);
    } else if (word == "fonttbl") {
        state_.destination = Destination::fontTable;
        fontNumber_ = 0;
        fontFamily_.clear();
        fontName_.clear();
    } else if (isSkippedDestination(word)) {
        state_.destination = Destination::skip;
    } else if (word == "listtable") {
        state_.destination = Destination::listTable;
    } else if (word == "listoverridetable") {
        state_.destination = Destination::listOverrideTable;
    } else if (word == "fldinst") {
        state_.destination = Destination::fieldInstruction;
        state_.closesFieldInstruction = true;
        fieldInstruction_.clear();
    } else if (word == "fldrslt" || word == "field") {
        state_.destination = Destination::text;
    }
}

void RTFReader::flush() {
    flushBytes();
    flushUnits();
}

void RTFReader::flushBytes() {
    if (pendingBytes_.empty())
        return;
    std::string decoded;
    bool ok = false;
    if (encoding_) {
        UErrorCode status = U_ZERO_ERROR;
        std::u16string units(pendingBytes_.size() * 2 + 4, u'\0');
        int32_t length = ucnv_toUChars(encoding_->handle, reinterpret_cast<UChar*>(units.data()),
                                       static_cast<int32_t>(units.size()), pendingBytes_.data(),
                                       static_cast<int32_t>(pendingBytes_.size()), &status);
        if (U_SUCCESS(status)) {
            units.resize(static_cast<std::size_t>(length));
            decoded = decodeUnits(units);
            ok = true;
        }
    }
    if (!ok)
        decoded = text::repairUTF8(pendingBytes_);
    pendingBytes_.clear();
    emit(decoded);
}

void RTFReader::flushUnits() {
    if (pendingUnits_.empty())
        return;
    std::string decoded = decodeUnits(pendingUnits_);
    pendingUnits_.clear();
    emit(decoded);
}

void RTFReader::emit(const std::string& text) {
    if (text.empty())
        return;
    if (state_.destination == Destination::listText) {
        paragraph_.marker += text;
        return;
    }
    if (state_.destination != Destination::text)
        return;
    const bool code = monospaceFonts_.contains(state_.font);
    if (!paragraph_.runs.empty()) {
        NoteRichText::Run& last = paragraph_.runs.back();
        if (last.bold == state_.bold && last.italic == state_.italic &&
            last.strikethrough == state_.strikethrough && last.code == code &&
            last.fontSize == state_.fontSize && sameTarget(last.link, state_.link)) {
            // Two hyperlinks with the same target make one run. The run takes the newer one, so
            // that the characters that follow find it by identity.
            last.link = state_.link;
            last.text += text;
            return;
        }
    }
    paragraph_.runs.push_back({.text = text,
                               .bold = state_.bold,
                               .italic = state_.italic,
                               .strikethrough = state_.strikethrough,
                               .code = code,
                               .link = state_.link,
                               .fontSize = state_.fontSize});
}

void RTFReader::openGroup() {
    flush();
    stack_.push_back(state_);
    state_.closesList = state_.closesOverride = state_.closesFieldInstruction = false;
}

void RTFReader::closeGroup() {
    if (stack_.empty())
        return;
    State closing = std::move(state_);
    state_ = std::move(stack_.back());
    stack_.pop_back();
    if (closing.closesList)
        lists_[currentList_.first] = currentList_.second;
    if (closing.closesOverride && currentOverride_.first && currentOverride_.second) {
        overrides_[*currentOverride_.second] = *currentOverride_.first;
    }
    if (closing.closesFieldInstruction) {
        std::optional<std::string> target = hyperlink(fieldInstruction_);
        state_.link = target ? NoteRichText::linkTarget(std::move(*target)) : nullptr;
    }
    if (closing.destination == Destination::fontTable &&
        state_.destination != Destination::fontTable)
        finishFontEntry();
}

void RTFReader::finishFontEntry() {
    if (isMonospace(fontFamily_, fontName_))
        monospaceFonts_.insert(fontNumber_);
    fontFamily_.clear();
    fontName_.clear();
}

void RTFReader::finishParagraph() {
    if (state_.listOverride) {
        auto mapped = overrides_.find(*state_.listOverride);
        std::int64_t list = mapped != overrides_.end() ? mapped->second : *state_.listOverride;
        ListLevel level;
        auto levels = lists_.find(list);
        if (levels != lists_.end() && state_.listLevel >= 0 &&
            static_cast<std::uint64_t>(state_.listLevel) < levels->second.size()) {
            level = levels->second[static_cast<std::size_t>(state_.listLevel)];
        }
        paragraph_.item =
            NoteRichText::ListItem{.list = list,
                                   .level = state_.listLevel,
                                   .ordered = level.format != 23 && level.format != 255,
                                   .start = level.start};
    } else {
        std::optional<std::int64_t> size;
        bool uniform = true, any = false;
        for (const NoteRichText::Run& run : paragraph_.runs) {
            bool blank = true;
            for (std::size_t at = 0; at < run.text.size() && blank;) {
                auto decoded = text::decodeScalar(run.text, at);
                blank = text::isWhiteSpace(decoded.scalar);
                at += decoded.length;
            }
            if (blank)
                continue;
            if (!run.fontSize || (any && run.fontSize != size))
                uniform = false;
            size = run.fontSize;
            any = true;
        }
        if (any && uniform) {
            if (*size == 40 && state_.lineHeight == 520 && state_.spaceBefore == 240 &&
                state_.spaceAfter == 80) {
                paragraph_.heading = 1;
            } else if (*size == 34 && state_.lineHeight == 460 && state_.spaceBefore == 160 &&
                       state_.spaceAfter == 80) {
                paragraph_.heading = 2;
            }
        }
    }
    chargeLinks();
    paragraphs_.push_back(std::move(paragraph_));
    paragraph_ = {};
}

void RTFReader::chargeLinks() {
    // Markdown writes a link's target again in every paragraph the link reaches, so a long target
    // over many short paragraphs would turn a small document into a huge text. Past the budget,
    // a paragraph keeps the linked text without the link.
    const std::size_t budget = linkBudgetBase + linkBudgetPerByte * bytes_.size();
    // Counted once per stretch of runs with one link, as the writer opens the link again after
    // any text outside it.
    const std::string* previous = nullptr;
    for (NoteRichText::Run& run : paragraph_.runs) {
        if (!run.link) {
            previous = nullptr;
            continue;
        }
        if (run.link.get() == previous)
            continue;
        previous = run.link.get();
        if (linkBytes_ + run.link->size() > budget) {
            run.link = nullptr;
            previous = nullptr;
            continue;
        }
        linkBytes_ += run.link->size();
    }
}

} // namespace vell
