#include "VellCore/Foundation/URL.hpp"

#include "VellCore/Text/UTF8.hpp"

#include <charconv>
#include <filesystem>

namespace vell {
namespace {

bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelimiter(char c) {
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}
bool isURLCharacter(char c) {
    return isUnreserved(c) || isSubDelimiter(c) || c == '%' ||
           std::string_view(":/?#[]@").find(c) != std::string_view::npos;
}

int hexValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

bool isAllowed(char c, URL::AllowedCharacters allowed) {
    using A = URL::AllowedCharacters;
    if (isUnreserved(c)) {
        return true;
    }
    if (allowed == A::unreserved) {
        return false;
    }
    if (isSubDelimiter(c) || c == ':' || c == '@') {
        return true;
    }
    if (c == '/') {
        return allowed == A::path || allowed == A::query;
    }
    return c == '?' && allowed == A::query;
}

// Every '%' starts an escape of two hexadecimal digits.
bool hasValidEscapes(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
                return false;
            }
        }
    }
    return true;
}

// Decodes escapes to bytes (escapes already known valid); the bytes need not be UTF-8, as
// file names on Linux need not be.
std::string decodeBytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

std::string_view trimmedPath(std::string_view path) {
    if (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

} // namespace

std::optional<URL> URL::parse(std::string_view text) {
    if (text.empty() || !isAlpha(text.front()) || !hasValidEscapes(text)) {
        return std::nullopt;
    }
    for (const char c : text) {
        if (!isURLCharacter(c)) {
            return std::nullopt;
        }
    }
    Parts parts;
    std::size_t i = 1;
    while (i < text.size() && (isAlpha(text[i]) || isDigit(text[i]) || text[i] == '+' ||
                               text[i] == '-' || text[i] == '.')) {
        ++i;
    }
    if (i >= text.size() || text[i] != ':') {
        return std::nullopt;
    }
    parts.schemeEnd = i++;
    const std::size_t fragmentMark = text.find('#', i);
    const std::size_t hierarchyEnd =
        fragmentMark == std::string_view::npos ? text.size() : fragmentMark;
    if (fragmentMark != std::string_view::npos) {
        parts.fragmentStart = fragmentMark + 1;
        if (text.find_first_of("#[]", fragmentMark + 1) != std::string_view::npos) {
            return std::nullopt;
        }
    }
    const std::size_t queryMark = text.substr(0, hierarchyEnd).find('?', i);
    const std::size_t pathLimit = queryMark == std::string_view::npos ? hierarchyEnd : queryMark;
    if (queryMark != std::string_view::npos) {
        parts.queryStart = queryMark + 1;
        if (text.substr(queryMark, hierarchyEnd - queryMark).find_first_of("[]") !=
            std::string_view::npos) {
            return std::nullopt;
        }
    }
    parts.pathStart = i;
    if (text.substr(i, 2) == "//") {
        parts.authorityStart = i + 2;
        const std::size_t slash = text.substr(0, pathLimit).find('/', i + 2);
        parts.pathStart = slash == std::string_view::npos ? pathLimit : slash;
    }
    parts.pathEnd = pathLimit;
    if (text.substr(parts.pathStart, parts.pathEnd - parts.pathStart).find_first_of("[]") !=
        std::string_view::npos) {
        return std::nullopt;
    }
    URL url{std::string(text), parts};
    if (parts.authorityStart && !url.hasValidAuthority()) {
        return std::nullopt;
    }
    return url;
}

// Brackets only around an IP-literal host; the port only digits.
bool URL::hasValidAuthority() const {
    const std::string_view all = authority();
    std::string_view hostPort = hostAndPort();
    if (all.substr(0, all.size() - hostPort.size()).find_first_of("[]") != std::string_view::npos) {
        return false;
    }
    if (!hostPort.empty() && hostPort.front() == '[') {
        const std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        hostPort.remove_prefix(close + 1);
        if (!hostPort.empty() && hostPort.front() != ':') {
            return false;
        }
    }
    if (hostPort.find_first_of("[]") != std::string_view::npos) {
        return false;
    }
    const std::size_t colon = hostPort.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == hostPort.size()) {
        return true;
    }
    const std::string_view port = hostPort.substr(colon + 1);
    int value = 0;
    const auto result = std::from_chars(port.data(), port.data() + port.size(), value);
    return isDigit(port.front()) && result.ec == std::errc() &&
           result.ptr == port.data() + port.size();
}

URL URL::fileURL(std::string_view path, bool isDirectory) {
    std::string absolute(path);
    if (absolute.empty() || absolute.front() != '/') {
        absolute = (std::filesystem::current_path() / absolute).string();
    }
    std::string encoded = percentEncode(absolute, AllowedCharacters::path);
    if (isDirectory && encoded.back() != '/') {
        encoded += '/';
    }
    return *parse("file://" + encoded);
}

std::string_view URL::authority() const {
    if (!parts_.authorityStart) {
        return {};
    }
    return std::string_view(text_).substr(*parts_.authorityStart,
                                          parts_.pathStart - *parts_.authorityStart);
}

std::string_view URL::hostAndPort() const {
    const std::string_view all = authority();
    const std::size_t at = all.rfind('@');
    return at == std::string_view::npos ? all : all.substr(at + 1);
}

std::string URL::scheme() const {
    return text_.substr(0, parts_.schemeEnd);
}

bool URL::isFileURL() const {
    const std::string_view s = std::string_view(text_).substr(0, parts_.schemeEnd);
    return s.size() == 4 && (s[0] | 0x20) == 'f' && (s[1] | 0x20) == 'i' && (s[2] | 0x20) == 'l' &&
           (s[3] | 0x20) == 'e';
}

std::optional<std::string> URL::host() const {
    if (!parts_.authorityStart) {
        return std::nullopt;
    }
    std::string_view hostPort = hostAndPort();
    if (!hostPort.empty() && hostPort.front() == '[') {
        return std::string(hostPort.substr(1, hostPort.find(']') - 1));
    }
    const std::size_t colon = hostPort.rfind(':');
    return decodeBytes(hostPort.substr(0, colon));
}

std::optional<int> URL::port() const {
    std::string_view hostPort = hostAndPort();
    if (!hostPort.empty() && hostPort.front() == '[') {
        hostPort.remove_prefix(hostPort.find(']') + 1);
    }
    const std::size_t colon = hostPort.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == hostPort.size()) {
        return std::nullopt;
    }
    int port = 0;
    std::from_chars(hostPort.data() + colon + 1, hostPort.data() + hostPort.size(), port);
    return port;
}

std::optional<std::string> URL::user() const {
    const std::string_view all = authority();
    const std::size_t at = all.rfind('@');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return decodeBytes(all.substr(0, std::min(at, all.find(':'))));
}

std::optional<std::string> URL::password() const {
    const std::string_view all = authority();
    const std::size_t at = all.rfind('@');
    const std::size_t colon = all.find(':');
    if (at == std::string_view::npos || colon == std::string_view::npos || colon > at) {
        return std::nullopt;
    }
    return decodeBytes(all.substr(colon + 1, at - colon - 1));
}

std::string URL::percentEncodedPath() const {
    return text_.substr(parts_.pathStart, parts_.pathEnd - parts_.pathStart);
}

std::string URL::path() const {
    return decodeBytes(trimmedPath(percentEncodedPath()));
}

bool URL::hasDirectoryPath() const {
    return parts_.pathEnd > parts_.pathStart && text_[parts_.pathEnd - 1] == '/';
}

std::optional<std::string> URL::query() const {
    if (!parts_.queryStart) {
        return std::nullopt;
    }
    const std::size_t end = parts_.fragmentStart ? *parts_.fragmentStart - 1 : text_.size();
    return text_.substr(*parts_.queryStart, end - *parts_.queryStart);
}

std::optional<std::string> URL::fragment() const {
    if (!parts_.fragmentStart) {
        return std::nullopt;
    }
    return text_.substr(*parts_.fragmentStart);
}

std::vector<std::string> URL::pathComponents() const {
    const std::string raw = percentEncodedPath();
    std::vector<std::string> components;
    if (raw.empty()) {
        return components;
    }
    if (raw.front() == '/') {
        components.emplace_back("/");
    }
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('/', start);
        if (end == std::string::npos) {
            end = raw.size();
        }
        if (end > start) {
            components.push_back(decodeBytes(std::string_view(raw).substr(start, end - start)));
        }
        start = end + 1;
    }
    return components;
}

std::string URL::lastPathComponent() const {
    auto components = pathComponents();
    return components.empty() ? std::string() : std::move(components.back());
}

std::string URL::pathExtension() const {
    const std::string last = lastPathComponent();
    const std::size_t dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size() || last == "/") {
        return {};
    }
    return last.substr(dot + 1);
}

URL URL::replacingPath(std::string_view encodedPath) const {
    std::string text = text_.substr(0, parts_.pathStart);
    text += encodedPath;
    text += text_.substr(parts_.pathEnd);
    return *parse(text);
}

URL URL::appendingPathComponent(std::string_view component, bool isDirectory) const {
    std::string encoded = percentEncode(component, AllowedCharacters::path);
    const std::size_t first = encoded.find_first_not_of('/');
    encoded.erase(0, first == std::string::npos ? encoded.size() : first);
    std::string path = percentEncodedPath();
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += encoded;
    if (isDirectory && path.back() != '/') {
        path += '/';
    }
    return replacingPath(path);
}

URL URL::appendingPathExtension(std::string_view extension) const {
    std::string path = percentEncodedPath();
    const bool directory = path.size() > 1 && path.back() == '/';
    if (directory) {
        path.pop_back();
    }
    if (path.empty() || path.back() == '/' || extension.empty()) {
        return *this;
    }
    path += '.';
    path += percentEncode(extension, AllowedCharacters::pathComponent);
    if (directory) {
        path += '/';
    }
    return replacingPath(path);
}

URL URL::deletingLastPathComponent() const {
    std::string path(trimmedPath(percentEncodedPath()));
    if (path.empty() || path == "/") {
        return *this;
    }
    const std::size_t slash = path.rfind('/');
    path.erase(slash == std::string::npos ? 0 : slash + 1);
    return replacingPath(path);
}

URL URL::deletingPathExtension() const {
    const std::string extension = pathExtension();
    if (extension.empty()) {
        return *this;
    }
    std::string path = percentEncodedPath();
    const bool directory = path.back() == '/';
    if (directory) {
        path.pop_back();
    }
    // The encoded extension ends the encoded path; its '.' is never encoded.
    path.erase(path.rfind('.'));
    if (directory) {
        path += '/';
    }
    return replacingPath(path);
}

std::string URL::percentEncode(std::string_view text, AllowedCharacters allowed) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        if (isAllowed(c, allowed)) {
            encoded += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

std::optional<std::string> URL::percentDecode(std::string_view text) {
    if (!hasValidEscapes(text)) {
        return std::nullopt;
    }
    std::string decoded = decodeBytes(text);
    if (!text::isValidUTF8(decoded)) {
        return std::nullopt;
    }
    return decoded;
}

} // namespace vell
