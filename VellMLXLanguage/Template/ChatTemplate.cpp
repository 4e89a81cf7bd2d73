#include "VellMLXLanguage/Template/ChatTemplate.hpp"

#include "VellCore/Text/UTF8.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <variant>

namespace vell {

namespace {

using json = nlohmann::json;

[[noreturn]] void fail(const std::string& message, int line = 0) {
    throw ChatTemplateError(line > 0 ? "Chat template line " + std::to_string(line) + ": " + message
                                     : "Chat template: " + message);
}

// ---- values ----------------------------------------------------------------------------------

struct Value;
using Arguments = std::vector<Value>;
using NamedArguments = std::map<std::string, Value>;
using Function = std::function<Value(const Arguments&, const NamedArguments&)>;

struct Value {
    enum class Kind { undefined, data, space, function };
    Kind kind = Kind::undefined;
    json data;
    std::shared_ptr<json> space; // a namespace: mutable members
    std::shared_ptr<Function> function;

    Value() = default;
    Value(json value) : kind(Kind::data), data(std::move(value)) {} // NOLINT: implicit on purpose
    static Value makeFunction(Function f) {
        Value v;
        v.kind = Kind::function;
        v.function = std::make_shared<Function>(std::move(f));
        return v;
    }
    bool isData() const { return kind == Kind::data; }
    bool defined() const { return kind != Kind::undefined; }
};

// Python's repr of a float: the shortest text that reads back, always with a point or exponent.
std::string floatText(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    const auto exponent = text.find('e');
    if (exponent == std::string::npos) {
        if (text.find('.') == std::string::npos) {
            text += ".0";
        }
        return text;
    }
    // Python writes at least two exponent digits with a sign: 1e-05, 1e+16.
    std::string mantissa = text.substr(0, exponent);
    std::string power = text.substr(exponent + 1);
    std::string sign = "+";
    if (!power.empty() && (power[0] == '-' || power[0] == '+')) {
        sign = power[0] == '-' ? "-" : "+";
        power.erase(0, 1);
    }
    if (power.size() < 2) {
        power = "0" + power;
    }
    return mantissa + "e" + sign + power;
}

void appendJSONString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// json.dumps with ensure_ascii off: ", " and ": " between items, or one item per line at
// `indent`.
void dumps(std::string& out, const json& value, std::optional<int> indent, int depth) {
    const auto newline = [&](int level) {
        out += '\n';
        out.append(static_cast<std::size_t>(*indent * level), ' ');
    };
    switch (value.type()) {
    case json::value_t::object:
    case json::value_t::array: {
        const bool object = value.is_object();
        if (value.empty()) {
            out += object ? "{}" : "[]";
            return;
        }
        out += object ? '{' : '[';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) {
                out += indent ? "," : ", ";
            }
            first = false;
            if (indent) {
                newline(depth + 1);
            }
            if (object) {
                appendJSONString(out, it.key());
                out += ": ";
            }
            dumps(out, *it, indent, depth + 1);
        }
        if (indent) {
            newline(depth);
        }
        out += object ? '}' : ']';
        return;
    }
    case json::value_t::string:
        appendJSONString(out, value.get<std::string>());
        return;
    case json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case json::value_t::null:
    case json::value_t::discarded:
        out += "null";
        return;
    case json::value_t::number_float:
        out += floatText(value.get<double>());
        return;
    default:
        out += value.dump();
    }
}

std::string pythonRepr(const json& value);

std::string pythonString(const json& value) {
    switch (value.type()) {
    case json::value_t::string:
        return value.get<std::string>();
    case json::value_t::boolean:
        return value.get<bool>() ? "True" : "False";
    case json::value_t::null:
        return "None";
    case json::value_t::number_float:
        return floatText(value.get<double>());
    case json::value_t::array: {
        std::string out = "[";
        for (std::size_t i = 0; i < value.size(); ++i) {
            out += (i ? ", " : "") + pythonRepr(value[i]);
        }
        return out + "]";
    }
    case json::value_t::object: {
        std::string out = "{";
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            out += (first ? "" : ", ") + pythonRepr(it.key()) + ": " + pythonRepr(*it);
            first = false;
        }
        return out + "}";
    }
    default:
        return value.dump();
    }
}

std::string pythonRepr(const json& value) {
    if (!value.is_string()) {
        return pythonString(value);
    }
    const std::string text = value.get<std::string>();
    const char quote =
        text.find('\'') != std::string::npos && text.find('"') == std::string::npos ? '"' : '\'';
    std::string out(1, quote);
    for (const char c : text) {
        if (c == quote || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out + quote;
}

std::string toText(const Value& value) {
    switch (value.kind) {
    case Value::Kind::undefined:
        return "";
    case Value::Kind::data:
        return pythonString(value.data);
    case Value::Kind::space:
        return "<Namespace " + pythonString(*value.space) + ">";
    case Value::Kind::function:
        return "<function>";
    }
    return "";
}

bool truthy(const Value& value) {
    if (value.kind == Value::Kind::undefined) {
        return false;
    }
    if (value.kind != Value::Kind::data) {
        return true;
    }
    const json& d = value.data;
    switch (d.type()) {
    case json::value_t::null:
        return false;
    case json::value_t::boolean:
        return d.get<bool>();
    case json::value_t::string:
        // json::empty() is false for every string: a string is one value to it.
        return !d.get_ref<const std::string&>().empty();
    case json::value_t::array:
    case json::value_t::object:
        return !d.empty();
    case json::value_t::number_float:
        return d.get<double>() != 0;
    default:
        return d.get<std::int64_t>() != 0;
    }
}

const json& dataOf(const Value& value, const char* what) {
    if (!value.isData()) {
        fail(std::string(what) + " needs a value, got " +
             (value.defined() ? "an object" : "an undefined value"));
    }
    return value.data;
}

// Python's index rules: negative counts from the end.
std::optional<std::size_t> pythonIndex(std::int64_t index, std::size_t size) {
    if (index < 0) {
        index += static_cast<std::int64_t>(size);
    }
    if (index < 0 || index >= static_cast<std::int64_t>(size)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(index);
}

// The code points of a string, for indexing and slicing as Python does.
std::vector<std::string> codePoints(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto scalar = text::decodeScalar(text, i);
        out.push_back(text.substr(i, scalar.length));
        i += scalar.length;
    }
    return out;
}

json sliceOf(const json& sequence, std::optional<std::int64_t> start,
             std::optional<std::int64_t> stop, std::optional<std::int64_t> step) {
    const std::int64_t by = step.value_or(1);
    if (by == 0) {
        fail("slice step cannot be zero");
    }
    std::vector<json> items;
    if (sequence.is_string()) {
        for (auto& c : codePoints(sequence.get<std::string>())) {
            items.emplace_back(std::move(c));
        }
    } else if (sequence.is_array()) {
        items.assign(sequence.begin(), sequence.end());
    } else {
        fail("only strings and lists can be sliced");
    }
    const auto n = static_cast<std::int64_t>(items.size());
    const auto clamp = [&](std::optional<std::int64_t> index, std::int64_t fallback) {
        if (!index) {
            return fallback;
        }
        std::int64_t i = *index < 0 ? *index + n : *index;
        if (by > 0) {
            return std::clamp<std::int64_t>(i, 0, n);
        }
        return std::clamp<std::int64_t>(i, -1, n - 1);
    };
    const std::int64_t from = clamp(start, by > 0 ? 0 : n - 1);
    const std::int64_t to = clamp(stop, by > 0 ? n : -1);
    json result = sequence.is_string() ? json("") : json::array();
    for (std::int64_t i = from; by > 0 ? i < to : i > to; i += by) {
        if (sequence.is_string()) {
            result.get_ref<std::string&>() += items[static_cast<std::size_t>(i)].get<std::string>();
        } else {
            result.push_back(items[static_cast<std::size_t>(i)]);
        }
    }
    return result;
}

// ---- scopes ----------------------------------------------------------------------------------

struct Scope {
    std::vector<std::map<std::string, Value>> frames;

    Value lookup(const std::string& name) const {
        for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
            if (const auto it = frame->find(name); it != frame->end()) {
                return it->second;
            }
        }
        return {};
    }
    void set(const std::string& name, Value value) { frames.back()[name] = std::move(value); }
};

// ---- expression lexer ------------------------------------------------------------------------

struct Token {
    enum class Kind { name, string, integer, number, op, end };
    Kind kind = Kind::end;
    std::string text;
};

std::vector<Token> lexExpression(const std::string& source, int line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    const auto isNameStart = [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
    };
    while (i < source.size()) {
        const char c = source[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (isNameStart(c)) {
            std::size_t j = i;
            while (j < source.size() && (isNameStart(source[j]) ||
                                         std::isdigit(static_cast<unsigned char>(source[j])))) {
                ++j;
            }
            tokens.push_back({Token::Kind::name, source.substr(i, j - i)});
            i = j;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            bool real = false;
            while (j < source.size() &&
                   (std::isdigit(static_cast<unsigned char>(source[j])) ||
                    (source[j] == '.' && !real && j + 1 < source.size() &&
                     std::isdigit(static_cast<unsigned char>(source[j + 1]))))) {
                real = real || source[j] == '.';
                ++j;
            }
            tokens.push_back(
                {real ? Token::Kind::number : Token::Kind::integer, source.substr(i, j - i)});
            i = j;
            continue;
        }
        if (c == '\'' || c == '"') {
            std::string text;
            std::size_t j = i + 1;
            for (; j < source.size() && source[j] != c; ++j) {
                if (source[j] != '\\' || j + 1 >= source.size()) {
                    text += source[j];
                    continue;
                }
                const char e = source[++j];
                switch (e) {
                case 'n':
                    text += '\n';
                    break;
                case 't':
                    text += '\t';
                    break;
                case 'r':
                    text += '\r';
                    break;
                case '\\':
                case '\'':
                case '"':
                    text += e;
                    break;
                default:
                    text += '\\';
                    text += e;
                }
            }
            if (j >= source.size()) {
                fail("unterminated string", line);
            }
            tokens.push_back({Token::Kind::string, text});
            i = j + 1;
            continue;
        }
        static const char* const operators[] = {"//", "**", "==", "!=", "<=", ">=", "+", "-", "*",
                                                "/",  "%",  "~",  "<",  ">",  "(",  ")", "[", "]",
                                                "{",  "}",  ",",  ":",  ".",  "|",  "="};
        bool matched = false;
        for (const char* op : operators) {
            const std::string_view candidate(op);
            if (source.compare(i, candidate.size(), candidate) == 0) {
                tokens.push_back({Token::Kind::op, std::string(candidate)});
                i += candidate.size();
                matched = true;
                break;
            }
        }
        if (!matched) {
            fail(std::string("unexpected character '") + c + "'", line);
        }
    }
    tokens.push_back({Token::Kind::end, ""});
    return tokens;
}

// ---- built-in operations ---------------------------------------------------------------------

using Expression = std::function<Value(Scope&)>;

json number(double value, bool integral) {
    return integral ? json(static_cast<std::int64_t>(value)) : json(value);
}

Value arithmetic(const std::string& op, const Value& left, const Value& right) {
    const json& a = dataOf(left, ("operator " + op).c_str());
    const json& b = dataOf(right, ("operator " + op).c_str());
    if (op == "+" && a.is_string() && b.is_string()) {
        return json(a.get<std::string>() + b.get<std::string>());
    }
    if (op == "+" && a.is_array() && b.is_array()) {
        json joined = a;
        joined.insert(joined.end(), b.begin(), b.end());
        return joined;
    }
    if (op == "*" && a.is_string() && b.is_number_integer()) {
        std::string out;
        for (std::int64_t i = 0; i < b.get<std::int64_t>(); ++i) {
            out += a.get<std::string>();
        }
        return json(out);
    }
    if (!a.is_number() || !b.is_number()) {
        fail("operator " + op + " needs numbers");
    }
    const bool integral = a.is_number_integer() && b.is_number_integer();
    const double x = a.get<double>(), y = b.get<double>();
    if (op == "+") {
        return number(x + y, integral);
    }
    if (op == "-") {
        return number(x - y, integral);
    }
    if (op == "*") {
        return number(x * y, integral);
    }
    if (y == 0 && op != "**") {
        fail("division by zero");
    }
    if (op == "/") {
        return json(x / y);
    }
    if (op == "//") {
        return number(std::floor(x / y), integral);
    }
    if (op == "%") {
        return number(x - y * std::floor(x / y), integral);
    }
    return number(std::pow(x, y), integral && y >= 0);
}

bool equal(const Value& a, const Value& b) {
    if (a.isData() && b.isData()) {
        return a.data == b.data;
    }
    return a.kind == b.kind && !a.isData() && a.space == b.space && a.function == b.function;
}

bool less(const Value& left, const Value& right) {
    const json& a = dataOf(left, "comparison");
    const json& b = dataOf(right, "comparison");
    if ((a.is_number() && b.is_number()) || (a.is_string() && b.is_string()) ||
        (a.is_array() && b.is_array())) {
        return a < b;
    }
    fail("values of different types cannot be ordered");
}

bool contains(const Value& container, const Value& item) {
    const json& c = dataOf(container, "operator in");
    if (c.is_string()) {
        return c.get<std::string>().find(dataOf(item, "operator in").get<std::string>()) !=
               std::string::npos;
    }
    if (c.is_array()) {
        for (const auto& element : c) {
            if (item.isData() && element == item.data) {
                return true;
            }
        }
        return false;
    }
    if (c.is_object()) {
        return item.isData() && item.data.is_string() && c.contains(item.data.get<std::string>());
    }
    fail("operator in needs a string, list or mapping");
}

std::vector<Value> iterate(const Value& value) {
    std::vector<Value> items;
    if (!value.defined()) {
        return items;
    }
    const json& d = dataOf(value, "a loop");
    if (d.is_array()) {
        items.assign(d.begin(), d.end());
    } else if (d.is_object()) {
        for (auto it = d.begin(); it != d.end(); ++it) {
            items.emplace_back(json(it.key()));
        }
    } else if (d.is_string()) {
        for (auto& c : codePoints(d.get<std::string>())) {
            items.emplace_back(json(std::move(c)));
        }
    } else {
        fail("the value cannot be iterated");
    }
    return items;
}

std::string strip(std::string text, const std::string& characters, bool left, bool right) {
    if (right) {
        const auto end = text.find_last_not_of(characters);
        text.erase(end == std::string::npos ? 0 : end + 1);
    }
    if (left) {
        text.erase(0, std::min(text.size(), text.find_first_not_of(characters)));
    }
    return text;
}

const std::string whiteSpace = " \t\n\r\v\f";

std::string argumentText(const Arguments& args, std::size_t index, std::string fallback) {
    if (index >= args.size() || (args[index].isData() && args[index].data.is_null())) {
        return fallback;
    }
    return dataOf(args[index], "a method argument").get<std::string>();
}

// Methods of strings and mappings, bound to their object.
Value method(const json& object, const std::string& name) {
    if (object.is_string()) {
        const std::string text = object.get<std::string>();
        if (name == "strip" || name == "lstrip" || name == "rstrip") {
            return Value::makeFunction([=](const Arguments& a, const NamedArguments&) {
                return json(strip(text, argumentText(a, 0, whiteSpace), name != "rstrip",
                                  name != "lstrip"));
            });
        }
        if (name == "upper" || name == "lower") {
            return Value::makeFunction([=](const Arguments&, const NamedArguments&) {
                std::string out = text;
                for (char& c : out) {
                    c = static_cast<char>(name == "upper"
                                              ? std::toupper(static_cast<unsigned char>(c))
                                              : std::tolower(static_cast<unsigned char>(c)));
                }
                return json(out);
            });
        }
        if (name == "startswith" || name == "endswith") {
            return Value::makeFunction([=](const Arguments& a, const NamedArguments&) {
                const json& what = dataOf(a.at(0), name.c_str());
                const std::vector<json> options = what.is_array()
                                                      ? std::vector<json>(what.begin(), what.end())
                                                      : std::vector<json>{what};
                for (const auto& option : options) {
                    const std::string o = option.get<std::string>();
                    if (name == "startswith" ? text.starts_with(o) : text.ends_with(o)) {
                        return json(true);
                    }
                }
                return json(false);
            });
        }
        if (name == "split") {
            return Value::makeFunction([=](const Arguments& a, const NamedArguments&) {
                json parts = json::array();
                const bool byWhiteSpace = a.empty() || (a[0].isData() && a[0].data.is_null());
                std::int64_t limit = a.size() > 1 ? dataOf(a[1], "split").get<std::int64_t>() : -1;
                if (byWhiteSpace) {
                    std::size_t i = 0;
                    while (true) {
                        i = text.find_first_not_of(whiteSpace, i);
                        if (i == std::string::npos) {
                            break;
                        }
                        if (limit == 0) {
                            parts.push_back(strip(text.substr(i), whiteSpace, false, true));
                            break;
                        }
                        const auto end = text.find_first_of(whiteSpace, i);
                        parts.push_back(text.substr(i, end - i));
                        --limit;
                        if (end == std::string::npos) {
                            break;
                        }
                        i = end;
                    }
                    return parts;
                }
                const std::string separator = argumentText(a, 0, "");
                if (separator.empty()) {
                    fail("empty separator");
                }
                std::size_t from = 0;
                for (std::size_t at = text.find(separator); at != std::string::npos && limit != 0;
                     at = text.find(separator, from), --limit) {
                    parts.push_back(text.substr(from, at - from));
                    from = at + separator.size();
                }
                parts.push_back(text.substr(from));
                return parts;
            });
        }
        if (name == "replace") {
            return Value::makeFunction([=](const Arguments& a, const NamedArguments&) {
                const std::string from = argumentText(a, 0, ""), to = argumentText(a, 1, "");
                std::string out = text;
                if (!from.empty()) {
                    for (std::size_t at = out.find(from); at != std::string::npos;
                         at = out.find(from, at + to.size())) {
                        out.replace(at, from.size(), to);
                    }
                }
                return json(out);
            });
        }
        if (name == "find") {
            return Value::makeFunction([=](const Arguments& a, const NamedArguments&) {
                const auto at = text.find(argumentText(a, 0, ""));
                return json(at == std::string::npos ? std::int64_t{-1}
                                                    : static_cast<std::int64_t>(at));
            });
        }
        if (name == "join") {
            return Value::makeFunction([=](const Arguments& a, const NamedArguments&) {
                std::string out;
                bool first = true;
                for (const auto& item : iterate(a.at(0))) {
                    out += (first ? "" : text) + toText(item);
                    first = false;
                }
                return json(out);
            });
        }
    }
    if (object.is_object()) {
        if (name == "items" || name == "keys" || name == "values") {
            return Value::makeFunction([=](const Arguments&, const NamedArguments&) {
                json out = json::array();
                for (auto it = object.begin(); it != object.end(); ++it) {
                    if (name == "items") {
                        out.push_back(json::array({it.key(), *it}));
                    } else if (name == "keys") {
                        out.push_back(it.key());
                    } else {
                        out.push_back(*it);
                    }
                }
                return out;
            });
        }
        if (name == "get") {
            return Value::makeFunction([=](const Arguments& a, const NamedArguments&) -> Value {
                const std::string key = argumentText(a, 0, "");
                if (object.contains(key)) {
                    return object[key];
                }
                return a.size() > 1 ? a[1] : Value(json(nullptr));
            });
        }
    }
    return {};
}

Value attribute(const Value& object, const std::string& name) {
    if (object.kind == Value::Kind::space) {
        const auto it = object.space->find(name);
        return it == object.space->end() ? Value() : Value(*it);
    }
    if (!object.defined()) {
        fail("'" + name + "' of an undefined value");
    }
    if (object.isData() && object.data.is_object() && object.data.contains(name)) {
        return object.data[name];
    }
    if (object.isData()) {
        return method(object.data, name);
    }
    return {};
}

Value subscript(const Value& object, const Value& key) {
    if (object.kind == Value::Kind::space || !key.isData()) {
        return key.isData() && key.data.is_string() ? attribute(object, key.data.get<std::string>())
                                                    : Value();
    }
    if (!object.defined()) {
        fail("an index of an undefined value");
    }
    const json& o = object.data;
    const json& k = key.data;
    if (o.is_object() && k.is_string()) {
        return o.contains(k.get<std::string>()) ? Value(o[k.get<std::string>()]) : Value();
    }
    if ((o.is_array() || o.is_string()) && k.is_number_integer()) {
        if (o.is_array()) {
            const auto index = pythonIndex(k.get<std::int64_t>(), o.size());
            return index ? Value(o[*index]) : Value();
        }
        const auto characters = codePoints(o.get<std::string>());
        const auto index = pythonIndex(k.get<std::int64_t>(), characters.size());
        return index ? Value(json(characters[*index])) : Value();
    }
    if (k.is_string()) {
        return attribute(object, k.get<std::string>());
    }
    return {};
}

// ---- filters and tests -----------------------------------------------------------------------

Value applyFilter(const std::string& name, const Value& input, const Arguments& args,
                  const NamedArguments& named, int line) {
    const auto arg = [&](std::size_t i, const char* key) -> std::optional<Value> {
        if (i < args.size()) {
            return args[i];
        }
        if (const auto it = named.find(key); it != named.end()) {
            return it->second;
        }
        return std::nullopt;
    };
    if (name == "default" || name == "d") {
        const bool useDefault =
            arg(1, "boolean") && truthy(*arg(1, "boolean")) ? !truthy(input) : !input.defined();
        return useDefault ? arg(0, "default_value").value_or(json("")) : input;
    }
    if (name == "tojson") {
        std::optional<int> indent;
        if (const auto i = arg(0, "indent"); i && i->isData() && i->data.is_number_integer()) {
            indent = i->data.get<int>();
        }
        std::string out;
        dumps(out, input.isData() ? input.data : json(nullptr), indent, 0);
        return json(out);
    }
    if (name == "safe" || name == "string") {
        return name == "safe" ? input : Value(json(toText(input)));
    }
    if (name == "length" || name == "count") {
        const json& d = dataOf(input, "length");
        if (d.is_string()) {
            return json(static_cast<std::int64_t>(codePoints(d.get<std::string>()).size()));
        }
        return json(static_cast<std::int64_t>(d.size()));
    }
    if (name == "trim") {
        return json(strip(toText(input), whiteSpace, true, true));
    }
    if (name == "upper" || name == "lower") {
        return method(json(toText(input)), name).function->operator()({}, {});
    }
    if (name == "capitalize" || name == "title") {
        std::string text = toText(input);
        bool start = true;
        for (char& c : text) {
            const auto u = static_cast<unsigned char>(c);
            c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
            start = name == "title" ? !std::isalnum(u) : false;
        }
        return json(text);
    }
    if (name == "replace") {
        return method(json(toText(input)), "replace").function->operator()(args, {});
    }
    if (name == "join") {
        const std::string separator = arg(0, "d") ? toText(*arg(0, "d")) : std::string();
        return method(json(separator), "join").function->operator()({input}, {});
    }
    if (name == "first" || name == "last") {
        const auto items = iterate(input);
        return items.empty() ? Value() : (name == "first" ? items.front() : items.back());
    }
    if (name == "list") {
        json out = json::array();
        for (const auto& item : iterate(input)) {
            out.push_back(dataOf(item, "list"));
        }
        return out;
    }
    if (name == "reverse") {
        const json& d = dataOf(input, "reverse");
        if (d.is_string()) {
            return sliceOf(d, std::nullopt, std::nullopt, -1);
        }
        json out = json::array();
        for (auto it = d.rbegin(); it != d.rend(); ++it) {
            out.push_back(*it);
        }
        return out;
    }
    if (name == "items") {
        return method(dataOf(input, "items"), "items").function->operator()({}, {});
    }
    if (name == "int" || name == "float" || name == "abs") {
        const json& d = dataOf(input, name.c_str());
        double value = 0;
        if (d.is_number()) {
            value = d.get<double>();
        } else if (d.is_string()) {
            value = std::strtod(d.get<std::string>().c_str(), nullptr);
        } else if (d.is_boolean()) {
            value = d.get<bool>() ? 1 : 0;
        }
        if (name == "abs") {
            return number(std::fabs(value), d.is_number_integer());
        }
        return number(name == "int" ? std::trunc(value) : value, name == "int");
    }
    if (name == "map" || name == "selectattr" || name == "rejectattr") {
        json out = json::array();
        for (const auto& item : iterate(input)) {
            if (name == "map") {
                const auto attr = named.find("attribute");
                if (attr == named.end()) {
                    fail("map needs attribute=", line);
                }
                const Value v = subscript(item, attr->second);
                out.push_back(v.isData() ? v.data : json(nullptr));
                continue;
            }
            const Value v = subscript(item, args.at(0));
            bool keep = truthy(v);
            if (args.size() > 1) {
                const std::string test = toText(args[1]);
                if (test == "defined") {
                    keep = v.defined();
                } else if (test == "undefined") {
                    keep = !v.defined();
                } else if (test == "equalto" || test == "==") {
                    keep = args.size() > 2 && equal(v, args[2]);
                } else {
                    fail("unsupported test '" + test + "' in " + name, line);
                }
            }
            if (keep == (name == "selectattr")) {
                out.push_back(dataOf(item, name.c_str()));
            }
        }
        return out;
    }
    fail("unsupported filter '" + name + "'", line);
}

bool applyTest(const std::string& name, const Value& v, const Arguments& args, int line) {
    const json* d = v.isData() ? &v.data : nullptr;
    if (name == "defined") {
        return v.defined();
    }
    if (name == "undefined") {
        return !v.defined();
    }
    if (name == "none") {
        return d && d->is_null();
    }
    if (name == "string") {
        return d && d->is_string();
    }
    if (name == "number") {
        return d && d->is_number();
    }
    if (name == "integer") {
        return d && d->is_number_integer();
    }
    if (name == "float") {
        return d && d->is_number_float();
    }
    if (name == "boolean") {
        return d && d->is_boolean();
    }
    if (name == "true" || name == "false") {
        return d && d->is_boolean() && d->get<bool>() == (name == "true");
    }
    if (name == "mapping") {
        return (d && d->is_object()) || v.kind == Value::Kind::space;
    }
    if (name == "sequence" || name == "iterable") {
        return d && (d->is_array() || d->is_string() || d->is_object());
    }
    if (name == "callable") {
        return v.kind == Value::Kind::function;
    }
    if (name == "equalto" || name == "eq" || name == "sameas") {
        return equal(v, args.at(0));
    }
    if (name == "ne") {
        return !equal(v, args.at(0));
    }
    if (name == "in") {
        return contains(args.at(0), v);
    }
    if (name == "even" || name == "odd") {
        return d && d->is_number_integer() && (d->get<std::int64_t>() % 2 == 0) == (name == "even");
    }
    fail("unsupported test '" + name + "'", line);
}

// ---- expression parser -----------------------------------------------------------------------

class ExpressionParser {
public:
    ExpressionParser(const std::string& source, int line)
        : tokens_(lexExpression(source, line)), line_(line) {}

    Expression parseWhole() {
        Expression e = parse();
        expectEnd();
        return e;
    }

    Expression parse() { return conditional(); }
    // An expression that stops before a trailing "if" (a loop's sequence before its filter).
    Expression parseWithoutCondition() { return orExpression(); }

    bool atEnd() const { return peek().kind == Token::Kind::end; }
    void expectEnd() {
        if (!atEnd()) {
            fail("unexpected '" + peek().text + "'", line_);
        }
    }
    const Token& peek(std::size_t ahead = 0) const {
        return tokens_[std::min(position_ + ahead, tokens_.size() - 1)];
    }
    bool isOp(const char* op, std::size_t ahead = 0) const {
        return peek(ahead).kind == Token::Kind::op && peek(ahead).text == op;
    }
    bool isName(const char* name) const {
        return peek().kind == Token::Kind::name && peek().text == name;
    }
    bool acceptOp(const char* op) {
        if (isOp(op)) {
            ++position_;
            return true;
        }
        return false;
    }
    bool acceptName(const char* name) {
        if (isName(name)) {
            ++position_;
            return true;
        }
        return false;
    }
    void expectOp(const char* op) {
        if (!acceptOp(op)) {
            fail(std::string("expected '") + op + "' but found '" + peek().text + "'", line_);
        }
    }
    std::string name() {
        if (peek().kind != Token::Kind::name) {
            fail("expected a name but found '" + peek().text + "'", line_);
        }
        return tokens_[position_++].text;
    }

private:
    Expression conditional() {
        Expression value = orExpression();
        if (!isName("if")) {
            return value;
        }
        ++position_;
        Expression condition = orExpression();
        Expression otherwise = acceptName("else") ? conditional() : nullptr;
        return [=](Scope& s) -> Value {
            if (truthy(condition(s))) {
                return value(s);
            }
            return otherwise ? otherwise(s) : Value();
        };
    }

    Expression orExpression() {
        Expression left = andExpression();
        while (acceptName("or")) {
            Expression right = andExpression();
            left = [=](Scope& s) {
                Value l = left(s);
                return truthy(l) ? l : right(s);
            };
        }
        return left;
    }

    Expression andExpression() {
        Expression left = notExpression();
        while (acceptName("and")) {
            Expression right = notExpression();
            left = [=](Scope& s) {
                Value l = left(s);
                return truthy(l) ? right(s) : l;
            };
        }
        return left;
    }

    Expression notExpression() {
        if (acceptName("not")) {
            Expression inner = notExpression();
            return [=](Scope& s) { return Value(json(!truthy(inner(s)))); };
        }
        return comparison();
    }

    Expression comparison() {
        Expression left = concatenation();
        for (;;) {
            std::string op;
            if (isOp("==") || isOp("!=") || isOp("<") || isOp(">") || isOp("<=") || isOp(">=")) {
                op = tokens_[position_++].text;
            } else if (isName("in")) {
                ++position_;
                op = "in";
            } else if (isName("not") && peek(1).kind == Token::Kind::name && peek(1).text == "in") {
                position_ += 2;
                op = "not in";
            } else if (isName("is")) {
                ++position_;
                const bool negated = acceptName("not");
                const std::string test = name();
                std::vector<Expression> arguments;
                if (acceptOp("(")) {
                    while (!acceptOp(")")) {
                        arguments.push_back(parse());
                        acceptOp(",");
                    }
                } else if (!atEnd() && (peek().kind == Token::Kind::string ||
                                        peek().kind == Token::Kind::integer ||
                                        peek().kind == Token::Kind::number)) {
                    arguments.push_back(primary());
                }
                const int line = line_;
                left = [=](Scope& s) {
                    Arguments a;
                    for (const auto& e : arguments) {
                        a.push_back(e(s));
                    }
                    return Value(json(applyTest(test, left(s), a, line) != negated));
                };
                continue;
            } else {
                return left;
            }
            Expression right = concatenation();
            left = [=](Scope& s) {
                const Value l = left(s), r = right(s);
                bool result = false;
                if (op == "==") {
                    result = equal(l, r);
                } else if (op == "!=") {
                    result = !equal(l, r);
                } else if (op == "<") {
                    result = less(l, r);
                } else if (op == ">") {
                    result = less(r, l);
                } else if (op == "<=") {
                    result = !less(r, l);
                } else if (op == ">=") {
                    result = !less(l, r);
                } else if (op == "in") {
                    result = contains(r, l);
                } else {
                    result = !contains(r, l);
                }
                return Value(json(result));
            };
        }
    }

    Expression concatenation() {
        Expression left = additive();
        while (acceptOp("~")) {
            Expression right = additive();
            left = [=](Scope& s) { return Value(json(toText(left(s)) + toText(right(s)))); };
        }
        return left;
    }

    Expression additive() {
        Expression left = multiplicative();
        while (isOp("+") || isOp("-")) {
            const std::string op = tokens_[position_++].text;
            Expression right = multiplicative();
            left = [=](Scope& s) { return arithmetic(op, left(s), right(s)); };
        }
        return left;
    }

    Expression multiplicative() {
        Expression left = unary();
        while (isOp("*") || isOp("/") || isOp("//") || isOp("%")) {
            const std::string op = tokens_[position_++].text;
            Expression right = unary();
            left = [=](Scope& s) { return arithmetic(op, left(s), right(s)); };
        }
        return left;
    }

    Expression unary() {
        if (acceptOp("-")) {
            Expression inner = unary();
            return [=](Scope& s) { return arithmetic("-", Value(json(0)), inner(s)); };
        }
        if (acceptOp("+")) {
            return unary();
        }
        return power();
    }

    Expression power() {
        Expression left = filtered();
        if (acceptOp("**")) {
            Expression right = unary();
            return [=](Scope& s) { return arithmetic("**", left(s), right(s)); };
        }
        return left;
    }

    // Call arguments after "(": positional, then name=value.
    std::pair<std::vector<Expression>, std::map<std::string, Expression>> callArguments() {
        std::vector<Expression> positional;
        std::map<std::string, Expression> named;
        while (!acceptOp(")")) {
            if (peek().kind == Token::Kind::name && isOp("=", 1)) {
                const std::string key = name();
                expectOp("=");
                named[key] = parse();
            } else {
                positional.push_back(parse());
            }
            if (!isOp(")")) {
                expectOp(",");
            }
        }
        return {positional, named};
    }

    Expression filtered() {
        Expression value = postfix();
        while (acceptOp("|")) {
            const std::string filter = name();
            std::vector<Expression> positional;
            std::map<std::string, Expression> named;
            if (acceptOp("(")) {
                std::tie(positional, named) = callArguments();
            }
            const int line = line_;
            // Checked now, so an unknown filter is an error when the template is read.
            static const char* const known[] = {
                "default", "d",     "tojson",     "safe",      "string",     "length",  "count",
                "trim",    "upper", "lower",      "title",     "capitalize", "replace", "join",
                "first",   "last",  "list",       "reverse",   "items",      "int",     "float",
                "abs",     "map",   "selectattr", "rejectattr"};
            if (std::find(std::begin(known), std::end(known), filter) == std::end(known)) {
                fail("unsupported filter '" + filter + "'", line_);
            }
            value = [=](Scope& s) {
                Arguments a;
                for (const auto& e : positional) {
                    a.push_back(e(s));
                }
                NamedArguments n;
                for (const auto& [k, e] : named) {
                    n[k] = e(s);
                }
                return applyFilter(filter, value(s), a, n, line);
            };
        }
        return value;
    }

    Expression postfix() {
        Expression value = primary();
        for (;;) {
            if (acceptOp(".")) {
                const std::string member = name();
                value = [=](Scope& s) { return attribute(value(s), member); };
            } else if (acceptOp("[")) {
                std::optional<Expression> parts[3];
                bool sliced = false;
                int part = 0;
                while (!acceptOp("]")) {
                    if (acceptOp(":")) {
                        sliced = true;
                        if (++part > 2) {
                            fail("a slice has at most three parts", line_);
                        }
                        continue;
                    }
                    parts[part] = parse();
                }
                if (!sliced) {
                    if (!parts[0]) {
                        fail("empty subscript", line_);
                    }
                    Expression key = *parts[0];
                    value = [=](Scope& s) { return subscript(value(s), key(s)); };
                    continue;
                }
                value = [=](Scope& s) {
                    const auto bound = [&](int i) -> std::optional<std::int64_t> {
                        if (!parts[i]) {
                            return std::nullopt;
                        }
                        const Value v = (*parts[i])(s);
                        if (v.isData() && v.data.is_null()) {
                            return std::nullopt;
                        }
                        return dataOf(v, "a slice").get<std::int64_t>();
                    };
                    return Value(
                        sliceOf(dataOf(value(s), "a slice"), bound(0), bound(1), bound(2)));
                };
            } else if (acceptOp("(")) {
                auto [positional, named] = callArguments();
                value = [=](Scope& s) {
                    const Value callee = value(s);
                    if (callee.kind != Value::Kind::function) {
                        fail("the called value is not a function");
                    }
                    Arguments a;
                    for (const auto& e : positional) {
                        a.push_back(e(s));
                    }
                    NamedArguments n;
                    for (const auto& [k, e] : named) {
                        n[k] = e(s);
                    }
                    return (*callee.function)(a, n);
                };
            } else {
                return value;
            }
        }
    }

    Expression primary() {
        const Token token = peek();
        ++position_;
        switch (token.kind) {
        case Token::Kind::string: {
            std::string text = token.text;
            // Adjacent literals join, as in Python.
            while (peek().kind == Token::Kind::string) {
                text += tokens_[position_++].text;
            }
            return [text](Scope&) { return Value(json(text)); };
        }
        case Token::Kind::integer: {
            const json value = std::stoll(token.text);
            return [value](Scope&) { return Value(value); };
        }
        case Token::Kind::number: {
            const json value = std::stod(token.text);
            return [value](Scope&) { return Value(value); };
        }
        case Token::Kind::name: {
            const std::string n = token.text;
            if (n == "true" || n == "True" || n == "false" || n == "False") {
                const json value = n == "true" || n == "True";
                return [value](Scope&) { return Value(value); };
            }
            if (n == "none" || n == "None") {
                return [](Scope&) { return Value(json(nullptr)); };
            }
            return [n](Scope& s) { return s.lookup(n); };
        }
        case Token::Kind::op:
            if (token.text == "(") {
                Expression inner = parse();
                if (acceptOp(",")) {
                    std::vector<Expression> items{inner};
                    while (!acceptOp(")")) {
                        items.push_back(parse());
                        acceptOp(",");
                    }
                    return list(items);
                }
                expectOp(")");
                return inner;
            }
            if (token.text == "[") {
                std::vector<Expression> items;
                while (!acceptOp("]")) {
                    items.push_back(parse());
                    if (!isOp("]")) {
                        expectOp(",");
                    }
                }
                return list(items);
            }
            if (token.text == "{") {
                std::vector<std::pair<Expression, Expression>> entries;
                while (!acceptOp("}")) {
                    Expression key = parse();
                    expectOp(":");
                    entries.emplace_back(key, parse());
                    if (!isOp("}")) {
                        expectOp(",");
                    }
                }
                return [entries](Scope& s) {
                    json object = json::object();
                    for (const auto& [k, v] : entries) {
                        object[toText(k(s))] = dataOf(v(s), "a mapping value");
                    }
                    return Value(object);
                };
            }
            break;
        case Token::Kind::end:
            fail("the expression ends too early", line_);
        }
        fail("unexpected '" + token.text + "'", line_);
    }

    static Expression list(std::vector<Expression> items) {
        return [items](Scope& s) {
            json array = json::array();
            for (const auto& item : items) {
                array.push_back(dataOf(item(s), "a list item"));
            }
            return Value(array);
        };
    }

    std::vector<Token> tokens_;
    std::size_t position_ = 0;
    int line_;
};

// ---- template lexer --------------------------------------------------------------------------

struct Segment {
    enum class Kind { text, expression, statement };
    Kind kind;
    std::string content;
    int line;
};

int lineAt(const std::string& source, std::size_t offset) {
    return 1 + static_cast<int>(std::count(
                   source.begin(), source.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// Cuts the source into text, {{ }} and {% %} segments, applying "-" trimming, and the block
// conventions of chat templates: a block tag's own line indentation is dropped (lstrip) and the
// newline right after it too (trim).
std::vector<Segment> segments(const std::string& source) {
    std::vector<Segment> out;
    std::size_t i = 0;
    bool trimNextText = false;    // "-" on the previous tag
    bool dropNextNewline = false; // the previous tag was a block or comment
    while (i <= source.size()) {
        const std::size_t open = source.find('{', i);
        std::size_t tag = open;
        while (tag != std::string::npos && tag + 1 < source.size() && source[tag + 1] != '{' &&
               source[tag + 1] != '%' && source[tag + 1] != '#') {
            tag = source.find('{', tag + 1);
        }
        if (tag != std::string::npos && tag + 1 >= source.size()) {
            tag = std::string::npos;
        }
        std::string text = source.substr(i, tag == std::string::npos ? std::string::npos : tag - i);
        if (dropNextNewline && !text.empty() && text[0] == '\n') {
            text.erase(0, 1);
        }
        if (trimNextText) {
            text.erase(0, std::min(text.size(), text.find_first_not_of(whiteSpace)));
        }
        if (tag == std::string::npos) {
            if (!text.empty()) {
                out.push_back({Segment::Kind::text, text, lineAt(source, i)});
            }
            break;
        }
        const char kind = source[tag + 1];
        const bool trimBefore = tag + 2 < source.size() && source[tag + 2] == '-';
        const bool keepIndent = tag + 2 < source.size() && source[tag + 2] == '+';
        if (trimBefore) {
            text = strip(text, whiteSpace, false, true);
        } else if (kind != '{' && !keepIndent) {
            // lstrip_blocks: the spaces and tabs between the line start and the tag go.
            std::size_t k = tag;
            while (k > i && (source[k - 1] == ' ' || source[k - 1] == '\t')) {
                --k;
            }
            if (k == 0 || source[k - 1] == '\n') {
                text.erase(text.size() - std::min(text.size(), tag - k));
            }
        }
        if (!text.empty()) {
            out.push_back({Segment::Kind::text, text, lineAt(source, i)});
        }
        const std::string close = kind == '{' ? "}}" : kind == '%' ? "%}" : "#}";
        const std::size_t end = source.find(close, tag + 2);
        if (end == std::string::npos) {
            fail("a tag is not closed", lineAt(source, tag));
        }
        const bool trimAfter = end > tag + 2 && source[end - 1] == '-';
        std::size_t contentStart = tag + 2 + ((trimBefore || keepIndent) ? 1 : 0);
        std::size_t contentEnd = trimAfter ? end - 1 : end;
        if (kind != '#') {
            out.push_back({kind == '{' ? Segment::Kind::expression : Segment::Kind::statement,
                           source.substr(contentStart, contentEnd - contentStart),
                           lineAt(source, tag)});
        }
        trimNextText = trimAfter;
        dropNextNewline = kind != '{';
        i = end + 2;
    }
    return out;
}

// ---- statements ------------------------------------------------------------------------------

struct LoopControl {
    bool breaking = false;
    bool continuing = false;
};

struct Context {
    std::string& out;
    LoopControl* loop = nullptr;
};

using Statement = std::function<void(Scope&, Context&)>;
using Body = std::vector<Statement>;

void run(const Body& body, Scope& scope, Context& context) {
    for (const auto& statement : body) {
        statement(scope, context);
        if (context.loop && (context.loop->breaking || context.loop->continuing)) {
            return;
        }
    }
}

class TemplateParser {
public:
    explicit TemplateParser(std::vector<Segment> segments) : segments_(std::move(segments)) {}

    Body parseAll() {
        Body body = parseBody({});
        if (position_ < segments_.size()) {
            fail("unexpected '" + firstWord(segments_[position_].content) + "'",
                 segments_[position_].line);
        }
        return body;
    }

private:
    static std::string firstWord(const std::string& content) {
        const auto start = content.find_first_not_of(whiteSpace);
        if (start == std::string::npos) {
            return "";
        }
        const auto end = content.find_first_of(whiteSpace, start);
        return content.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    static std::string rest(const std::string& content) {
        const std::string word = firstWord(content);
        const auto at = content.find(word);
        return content.substr(at + word.size());
    }

    // Statements until a block tag whose first word is in `ends` (left unconsumed).
    Body parseBody(const std::vector<std::string>& ends) {
        Body body;
        while (position_ < segments_.size()) {
            const Segment& segment = segments_[position_];
            if (segment.kind == Segment::Kind::text) {
                const std::string text = segment.content;
                body.push_back([text](Scope&, Context& c) { c.out += text; });
                ++position_;
                continue;
            }
            if (segment.kind == Segment::Kind::expression) {
                Expression e = ExpressionParser(segment.content, segment.line).parseWhole();
                body.push_back([e](Scope& s, Context& c) { c.out += toText(e(s)); });
                ++position_;
                continue;
            }
            const std::string word = firstWord(segment.content);
            if (std::find(ends.begin(), ends.end(), word) != ends.end()) {
                return body;
            }
            body.push_back(statement(segment, word));
        }
        if (!ends.empty()) {
            fail("missing '{% " + ends.back() + " %}'");
        }
        return body;
    }

    void expectTag(const std::string& word) {
        if (position_ >= segments_.size() || firstWord(segments_[position_].content) != word) {
            fail("missing '{% " + word + " %}'");
        }
        ++position_;
    }

    Statement statement(const Segment& segment, const std::string& word) {
        ++position_;
        const int line = segment.line;
        const std::string source = rest(segment.content);
        if (word == "if") {
            return ifStatement(source, line);
        }
        if (word == "for") {
            return forStatement(source, line);
        }
        if (word == "set") {
            return setStatement(source, line);
        }
        if (word == "macro") {
            return macroStatement(source, line);
        }
        if (word == "break" || word == "continue") {
            const bool breaking = word == "break";
            return [breaking, line](Scope&, Context& c) {
                if (!c.loop) {
                    fail("break or continue outside a loop", line);
                }
                (breaking ? c.loop->breaking : c.loop->continuing) = true;
            };
        }
        static const char* const closers[] = {"elif", "else", "endif", "endfor", "endmacro"};
        if (std::find(std::begin(closers), std::end(closers), word) != std::end(closers)) {
            fail("unexpected '" + word + "'", line);
        }
        fail("unsupported tag '" + word + "'", line);
    }

    Statement ifStatement(const std::string& source, int line) {
        std::vector<std::pair<Expression, Body>> branches;
        Expression condition = ExpressionParser(source, line).parseWhole();
        for (;;) {
            Body body = parseBody({"elif", "else", "endif"});
            branches.emplace_back(condition, std::move(body));
            const Segment& end = segments_.at(position_);
            const std::string word = firstWord(end.content);
            ++position_;
            if (word == "elif") {
                condition = ExpressionParser(rest(end.content), end.line).parseWhole();
                continue;
            }
            if (word == "else") {
                Body otherwise = parseBody({"endif"});
                expectTag("endif");
                branches.emplace_back([](Scope&) { return Value(json(true)); },
                                      std::move(otherwise));
            }
            break;
        }
        return [branches](Scope& s, Context& c) {
            for (const auto& [test, body] : branches) {
                if (truthy(test(s))) {
                    run(body, s, c);
                    return;
                }
            }
        };
    }

    Statement forStatement(const std::string& source, int line) {
        ExpressionParser parser(source, line);
        std::vector<std::string> targets{parser.name()};
        while (parser.acceptOp(",")) {
            targets.push_back(parser.name());
        }
        if (!parser.acceptName("in")) {
            fail("expected 'in' in a for loop", line);
        }
        Expression sequence = parser.parseWithoutCondition();
        std::optional<Expression> filter;
        if (parser.acceptName("if")) {
            filter = parser.parse();
        }
        if (parser.acceptName("recursive")) {
            fail("recursive loops are not supported", line);
        }
        parser.expectEnd();
        Body body = parseBody({"else", "endfor"});
        Body otherwise;
        if (firstWord(segments_.at(position_).content) == "else") {
            ++position_;
            otherwise = parseBody({"endfor"});
        }
        expectTag("endfor");
        return [=](Scope& s, Context& c) {
            std::vector<Value> items = iterate(sequence(s));
            const auto bind = [&](const Value& item) {
                if (targets.size() == 1) {
                    s.set(targets[0], item);
                    return;
                }
                const json& tuple = dataOf(item, "unpacking");
                if (!tuple.is_array() || tuple.size() != targets.size()) {
                    fail("cannot unpack the loop item", line);
                }
                for (std::size_t t = 0; t < targets.size(); ++t) {
                    s.set(targets[t], tuple[t]);
                }
            };
            if (filter) {
                std::vector<Value> kept;
                s.frames.emplace_back();
                for (const auto& item : items) {
                    bind(item);
                    if (truthy((*filter)(s))) {
                        kept.push_back(item);
                    }
                }
                s.frames.pop_back();
                items = std::move(kept);
            }
            if (items.empty()) {
                run(otherwise, s, c);
                return;
            }
            LoopControl control;
            LoopControl* outer = c.loop;
            c.loop = &control;
            const auto n = static_cast<std::int64_t>(items.size());
            for (std::int64_t i = 0; i < n; ++i) {
                s.frames.emplace_back();
                bind(items[static_cast<std::size_t>(i)]);
                json loop = {{"index", i + 1},        {"index0", i}, {"first", i == 0},
                             {"last", i == n - 1},    {"length", n}, {"revindex", n - i},
                             {"revindex0", n - i - 1}};
                if (i > 0 && items[static_cast<std::size_t>(i - 1)].isData()) {
                    loop["previtem"] = items[static_cast<std::size_t>(i - 1)].data;
                }
                if (i + 1 < n && items[static_cast<std::size_t>(i + 1)].isData()) {
                    loop["nextitem"] = items[static_cast<std::size_t>(i + 1)].data;
                }
                s.set("loop", loop);
                run(body, s, c);
                s.frames.pop_back();
                control.continuing = false;
                if (control.breaking) {
                    break;
                }
            }
            c.loop = outer;
        };
    }

    Statement setStatement(const std::string& source, int line) {
        ExpressionParser parser(source, line);
        const std::string target = parser.name();
        std::optional<std::string> member;
        if (parser.acceptOp(".")) {
            member = parser.name();
        }
        if (!parser.acceptOp("=")) {
            fail("block assignments are not supported", line);
        }
        Expression value = parser.parse();
        parser.expectEnd();
        return [=](Scope& s, Context&) {
            if (!member) {
                s.set(target, value(s));
                return;
            }
            const Value space = s.lookup(target);
            if (space.kind != Value::Kind::space) {
                fail("only a namespace's members can be assigned", line);
            }
            const Value v = value(s);
            (*space.space)[*member] = v.isData() ? v.data : json(nullptr);
        };
    }

    Statement macroStatement(const std::string& source, int line) {
        ExpressionParser parser(source, line);
        const std::string name = parser.name();
        std::vector<std::pair<std::string, std::optional<Expression>>> parameters;
        parser.expectOp("(");
        while (!parser.acceptOp(")")) {
            const std::string parameter = parser.name();
            std::optional<Expression> fallback;
            if (parser.acceptOp("=")) {
                fallback = parser.parse();
            }
            parameters.emplace_back(parameter, fallback);
            if (!parser.isOp(")")) {
                parser.expectOp(",");
            }
        }
        parser.expectEnd();
        auto body = std::make_shared<Body>(parseBody({"endmacro"}));
        expectTag("endmacro");
        return [=](Scope& s, Context&) {
            // Macros see the render's top-level variables at the time of the call, not the
            // caller's loop variables. Calls happen only while the render's scope lives.
            Scope* outer = &s;
            s.set(name, Value::makeFunction([=](const Arguments& a, const NamedArguments& n) {
                      Scope inner{{outer->frames.front(), {}}};
                      for (std::size_t i = 0; i < parameters.size(); ++i) {
                          const auto& [parameter, fallback] = parameters[i];
                          if (i < a.size()) {
                              inner.set(parameter, a[i]);
                          } else if (const auto it = n.find(parameter); it != n.end()) {
                              inner.set(parameter, it->second);
                          } else if (fallback) {
                              inner.set(parameter, (*fallback)(inner));
                          } else {
                              inner.set(parameter, Value());
                          }
                      }
                      std::string out;
                      Context context{out};
                      run(*body, inner, context);
                      return Value(json(out));
                  }));
        };
    }

    std::vector<Segment> segments_;
    std::size_t position_ = 0;
};

std::map<std::string, Value> builtins() {
    std::map<std::string, Value> globals;
    globals["raise_exception"] =
        Value::makeFunction([](const Arguments& a, const NamedArguments&) -> Value {
            throw ChatTemplateError(a.empty() ? "Chat template error" : toText(a[0]));
        });
    globals["namespace"] = Value::makeFunction([](const Arguments&, const NamedArguments& n) {
        Value space;
        space.kind = Value::Kind::space;
        space.space = std::make_shared<json>(json::object());
        for (const auto& [key, value] : n) {
            (*space.space)[key] = value.isData() ? value.data : json(nullptr);
        }
        return space;
    });
    globals["range"] = Value::makeFunction([](const Arguments& a, const NamedArguments&) {
        std::int64_t start = 0, stop = 0, step = 1;
        if (a.size() == 1) {
            stop = dataOf(a[0], "range").get<std::int64_t>();
        } else if (a.size() >= 2) {
            start = dataOf(a[0], "range").get<std::int64_t>();
            stop = dataOf(a[1], "range").get<std::int64_t>();
            if (a.size() > 2) {
                step = dataOf(a[2], "range").get<std::int64_t>();
            }
        }
        if (step == 0) {
            fail("range step cannot be zero");
        }
        json out = json::array();
        for (std::int64_t i = start; step > 0 ? i < stop : i > stop; i += step) {
            out.push_back(i);
        }
        return Value(out);
    });
    globals["strftime_now"] = Value::makeFunction([](const Arguments& a, const NamedArguments&) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char buffer[128];
        const auto n = std::strftime(buffer, sizeof buffer, toText(a.at(0)).c_str(), &local);
        return Value(json(std::string(buffer, n)));
    });
    return globals;
}

} // namespace

struct ChatTemplate::Program {
    Body body;
};

ChatTemplate::ChatTemplate(const std::string& source) {
    auto program = std::make_shared<Program>();
    program->body = TemplateParser(segments(source)).parseAll();
    program_ = std::move(program);
}

ChatTemplate::~ChatTemplate() = default;
ChatTemplate::ChatTemplate(ChatTemplate&&) noexcept = default;
ChatTemplate& ChatTemplate::operator=(ChatTemplate&&) noexcept = default;

std::string ChatTemplate::render(const json& context) const {
    Scope scope;
    scope.frames.push_back(builtins());
    if (context.is_object()) {
        for (auto it = context.begin(); it != context.end(); ++it) {
            scope.frames.back()[it.key()] = Value(*it);
        }
    }
    std::string out;
    Context c{out};
    try {
        run(program_->body, scope, c);
    } catch (const json::exception& error) {
        fail(std::string("a value has the wrong type: ") + error.what());
    }
    return out;
}

} // namespace vell
