#pragma once

// UTF-8 reading, validation and UTF-16 offset conversion.
//
// Text is UTF-8 `std::string` throughout the system. Bytes that are not well-formed UTF-8 are
// never fatal: every function in vell::text reads each ill-formed sequence as one U+FFFD
// (REPLACEMENT CHARACTER), taking the "maximal subpart" rule of the Unicode standard (the same
// rule browsers and ICU use). So "a\xFFb" reads as three scalars a, U+FFFD, b, and counts three
// UTF-16 code units. Functions that return text always return well-formed UTF-8.
//
// Every function here is pure and may be called from any thread.

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace vell::text {

inline constexpr char32_t replacementCharacter = U'\uFFFD';

// One scalar read from UTF-8: its value, how many bytes it took, and whether those bytes were
// well-formed (when not, `scalar` is U+FFFD and `length` covers the maximal ill-formed subpart).
struct DecodedScalar {
    char32_t scalar = 0;
    std::size_t length = 0;
    bool wellFormed = true;
};

// Reads the scalar starting at byte `offset` (which must be < text.size()).
DecodedScalar decodeScalar(std::string_view text, std::size_t offset) noexcept;

// True when every byte is below 0x80 (such text is also in every normalisation form).
bool isASCII(std::string_view text) noexcept;
bool isValidUTF8(std::string_view text) noexcept;

// The text with each ill-formed sequence replaced by U+FFFD; well-formed text comes back as is.
std::string repairUTF8(std::string_view text);

// Appends the UTF-8 form of `scalar`; a surrogate or a value above U+10FFFF appends U+FFFD.
void appendUTF8(std::string& out, char32_t scalar);

// The scalars of a UTF-8 text, for range-for loops. `offset()` of an iterator is the byte
// offset of the scalar it points at.
class ScalarView {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = char32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = char32_t;

        iterator() = default;
        char32_t operator*() const noexcept { return current_.scalar; }
        iterator& operator++() noexcept;
        iterator operator++(int) noexcept {
            iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& other) const noexcept { return offset_ == other.offset_; }
        std::size_t offset() const noexcept { return offset_; }
        bool wellFormed() const noexcept { return current_.wellFormed; }

    private:
        friend class ScalarView;
        iterator(std::string_view text, std::size_t offset) noexcept;
        std::string_view text_;
        std::size_t offset_ = 0;
        DecodedScalar current_;
    };

    explicit ScalarView(std::string_view text) noexcept : text_(text) {}
    iterator begin() const noexcept { return iterator(text_, 0); }
    iterator end() const noexcept { return iterator(text_, text_.size()); }

private:
    std::string_view text_;
};

// UTF-16 forms, for the places that count or store UTF-16 code units (ICU regular expressions,
// ranges given to or taken from peers). An unpaired surrogate read from UTF-16 becomes U+FFFD.
std::u16string toUTF16(std::string_view text);
std::string fromUTF16(std::u16string_view text);

// Number of UTF-16 code units the text takes (astral scalars take two).
std::size_t utf16Length(std::string_view text) noexcept;

// Converts a UTF-8 byte offset to the UTF-16 code-unit offset of the same position. Empty when
// the offset is past the end or falls inside a scalar (or inside an ill-formed sequence).
std::optional<std::size_t> utf16Offset(std::string_view text, std::size_t utf8Offset) noexcept;

// Converts a UTF-16 code-unit offset to the UTF-8 byte offset of the same position. Empty when
// the offset is past the end or falls between the two halves of a surrogate pair.
std::optional<std::size_t> utf8Offset(std::string_view text, std::size_t utf16Offset) noexcept;

} // namespace vell::text
