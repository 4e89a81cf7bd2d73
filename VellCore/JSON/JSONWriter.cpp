// The text form of JSON that stored files and peers compare byte for byte: sorted keys, '/'
// escaped unless switched off, non-ASCII as raw UTF-8, whole doubles without a fraction and
// other doubles in their shortest round-trip form.
#include "VellCore/JSON/JSON.hpp"

#include "VellCore/Text/UTF8.hpp"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace vell {
namespace {

class Writer {
public:
    explicit Writer(const JSONEncodingOptions& options) : options_(options) {}

    void value(const nlohmann::json& v, int depth) {
        switch (v.type()) {
        case nlohmann::json::value_t::null:
            out_ += "null";
            break;
        case nlohmann::json::value_t::boolean:
            out_ += v.get<bool>() ? "true" : "false";
            break;
        case nlohmann::json::value_t::number_integer:
            integer(v.get<std::int64_t>());
            break;
        case nlohmann::json::value_t::number_unsigned:
            integer(v.get<std::uint64_t>());
            break;
        case nlohmann::json::value_t::number_float:
            number(v.get<double>());
            break;
        case nlohmann::json::value_t::string:
            string(v.get_ref<const std::string&>());
            break;
        case nlohmann::json::value_t::array:
            array(v, depth);
            break;
        case nlohmann::json::value_t::object:
            object(v, depth);
            break;
        default:
            throw EncodingError({}, "Binary values have no JSON text form.");
        }
    }

    std::string take() { return std::move(out_); }

private:
    template <class I> void integer(I v) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
        out_.append(buffer, result.ptr);
    }

    void number(double v) {
        if (!std::isfinite(v)) {
            throw EncodingError({}, "Unable to encode a non-finite number directly in JSON.");
        }
        // Shortest round-trip digits, then laid out as decimals unless very small or large.
        char buffer[32];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
        const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
        const std::size_t e = text.find('e');
        std::string_view mantissa = text.substr(0, e);
        int exponent = 0;
        std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0),
                        text.data() + text.size(), exponent);
        if (mantissa.front() == '-') {
            out_ += '-';
            mantissa.remove_prefix(1);
        }
        std::string digits;
        for (const char c : mantissa) {
            if (c != '.') {
                digits += c;
            }
        }
        if (exponent < -4 || std::fabs(v) > 0x1.0p54) {
            exponential(digits, exponent);
        } else {
            decimal(digits, exponent);
        }
    }

    void exponential(const std::string& digits, int exponent) {
        out_ += digits[0];
        if (digits.size() > 1) {
            out_ += '.';
            out_.append(digits, 1);
        }
        out_ += exponent < 0 ? "e-" : "e+";
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) {
            out_ += '0';
        }
        out_ += std::to_string(magnitude);
    }

    void decimal(const std::string& digits, int exponent) {
        if (exponent < 0) {
            out_ += "0.";
            out_.append(static_cast<std::size_t>(-exponent - 1), '0');
            out_ += digits;
            return;
        }
        const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= integerDigits) {
            out_ += digits;
            out_.append(integerDigits - digits.size(), '0');
            return;
        }
        out_.append(digits, 0, integerDigits);
        out_ += '.';
        out_.append(digits, integerDigits);
    }

    void string(std::string_view s) {
        static constexpr char hex[] = "0123456789abcdef";
        out_ += '"';
        std::size_t i = 0;
        while (i < s.size()) {
            const char c = s[i];
            const auto u = static_cast<unsigned char>(c);
            if (u >= 0x80) {
                const text::DecodedScalar scalar = text::decodeScalar(s, i);
                if (!scalar.wellFormed) {
                    throw EncodingError({}, "The string is not valid UTF-8.");
                }
                out_.append(s, i, scalar.length);
                i += scalar.length;
                continue;
            }
            switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '/':
                out_ += options_.escapeSlashes ? "\\/" : "/";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:
                if (u < 0x20) {
                    out_ += "\\u00";
                    out_ += hex[u >> 4];
                    out_ += hex[u & 0x0F];
                } else {
                    out_ += c;
                }
            }
            ++i;
        }
        out_ += '"';
    }

    void newline(int depth) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    void array(const nlohmann::json& v, int depth) {
        if (v.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        bool first = true;
        for (const auto& element : v) {
            if (!first) {
                out_ += ',';
            }
            first = false;
            if (options_.prettyPrinted) {
                newline(depth + 1);
            }
            value(element, depth + 1);
        }
        if (options_.prettyPrinted) {
            newline(depth);
        }
        out_ += ']';
    }

    void object(const nlohmann::json& v, int depth) {
        if (v.empty()) {
            out_ += "{}";
            return;
        }
        out_ += '{';
        bool first = true;
        // nlohmann::json keeps members in a std::map: byte-wise ascending keys.
        for (const auto& [key, member] : v.items()) {
            if (!first) {
                out_ += ',';
            }
            first = false;
            if (options_.prettyPrinted) {
                newline(depth + 1);
            }
            string(key);
            out_ += options_.prettyPrinted ? " : " : ":";
            value(member, depth + 1);
        }
        if (options_.prettyPrinted) {
            newline(depth);
        }
        out_ += '}';
    }

    const JSONEncodingOptions& options_;
    std::string out_;
};

} // namespace

std::string writeJSON(const nlohmann::json& value, const JSONEncodingOptions& options) {
    Writer writer(options);
    writer.value(value, 0);
    return writer.take();
}

} // namespace vell
