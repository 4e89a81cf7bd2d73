#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// An absolute URL ("https://host:8080/a/b?q#f", "file:///home/me/a%20b.txt", "mailto:x@y").
// The text is kept exactly as written (`absoluteString()`); the accessors split it into the
// generic syntax parts and decode percent-escapes where they say so. A plain value.
// A default-constructed URL is empty (no text): a placeholder to assign to, never written to
// JSON (encoding it fails).
class URL {
public:
    URL() = default;

    // Characters left as they are by `percentEncode`.
    enum class AllowedCharacters {
        unreserved,    // A–Z a–z 0–9 - . _ ~
        pathComponent, // unreserved, sub-delims and ':' '@' (no '/')
        path,          // pathComponent and '/'
        query,         // path and '?'
    };

    // Parses an absolute URL (a scheme is required). Fails on characters a URL cannot hold
    // (spaces, non-ASCII, '"', '<', '>', '\\', '^', '`', '{', '|', '}'), on an invalid
    // percent-escape, on '[' or ']' outside a bracketed host, and on a non-numeric port.
    static std::optional<URL> parse(std::string_view text);

    // The file URL of a file-system path: percent-encodes what needs it (spaces, non-ASCII,
    // '%', '?', '#'); a relative path is taken against the current directory; a trailing '/'
    // is added when `isDirectory` and absent.
    static URL fileURL(std::string_view path, bool isDirectory = false);

    const std::string& absoluteString() const { return text_; }
    bool isEmpty() const { return text_.empty(); }
    std::string scheme() const; // as written
    bool isFileURL() const;     // scheme "file" (any case)

    std::optional<std::string> host() const; // decoded, without IPv6 brackets; none without "//"
    std::optional<int> port() const;
    std::optional<std::string> user() const; // decoded
    std::optional<std::string> password() const;

    // The path with escapes decoded and a trailing '/' removed (except for "/" itself). For a
    // file URL this is the file-system path. Invalid UTF-8 after decoding keeps the path as
    // written (still percent-encoded).
    std::string path() const;
    std::string percentEncodedPath() const; // as written, trailing '/' kept
    bool hasDirectoryPath() const;          // the path ends with '/'

    std::optional<std::string> query() const;    // as written, without '?'
    std::optional<std::string> fragment() const; // as written, without '#'

    // "/" first for an absolute path, then each decoded component; empty parts are skipped.
    std::vector<std::string> pathComponents() const;
    // The last decoded component ("/" for the root, "" for an empty path).
    std::string lastPathComponent() const;
    // After the last '.' of the last component, when that dot is neither first nor last.
    std::string pathExtension() const;

    // Appends a component (percent-encoded; '/' inside it separates further components) with
    // exactly one '/' between the old path and it, and '/' after it when `isDirectory`.
    URL appendingPathComponent(std::string_view component, bool isDirectory = false) const;
    URL appendingPathExtension(std::string_view extension) const;
    URL deletingLastPathComponent() const;
    URL deletingPathExtension() const;

    static std::string percentEncode(std::string_view text, AllowedCharacters allowed);
    // Decodes %XX escapes; nullopt on a malformed escape or when the result is not UTF-8.
    static std::optional<std::string> percentDecode(std::string_view text);

    friend bool operator==(const URL& a, const URL& b) { return a.text_ == b.text_; }

private:
    struct Parts {
        std::size_t schemeEnd = 0;                 // index of ':'
        std::optional<std::size_t> authorityStart; // after "//"
        std::size_t pathStart = 0, pathEnd = 0;    // path is [pathStart, pathEnd)
        std::optional<std::size_t> queryStart;     // after '?'
        std::optional<std::size_t> fragmentStart;  // after '#'
    };

    URL(std::string text, Parts parts) : text_(std::move(text)), parts_(parts) {}
    std::string_view authority() const;
    std::string_view hostAndPort() const;
    bool hasValidAuthority() const;
    URL replacingPath(std::string_view encodedPath) const;

    std::string text_;
    Parts parts_{};
};

} // namespace vell

template <> struct std::hash<vell::URL> {
    std::size_t operator()(const vell::URL& url) const noexcept {
        return std::hash<std::string>{}(url.absoluteString());
    }
};
