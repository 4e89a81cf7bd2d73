#include "VellCore/Launcher/LauncherQuicklink.hpp"

#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

namespace vell {
namespace {

constexpr std::string_view placeholder = "{query}";
constexpr const char* hexDigits = "0123456789ABCDEF";

void appendEscapes(std::string& out, std::string_view bytes) {
    for (const unsigned char byte : bytes) {
        out.push_back('%');
        out.push_back(hexDigits[byte >> 4]);
        out.push_back(hexDigits[byte & 0xF]);
    }
}

// Letters, marks and numbers stay as they are (in any script), as do "-", ".", "_" and "~";
// everything else becomes the escapes of its UTF-8 bytes.
std::string encodedQuery(std::string_view query) {
    std::string encoded;
    for (const char32_t scalar : text::ScalarView(query)) {
        std::string bytes;
        text::appendUTF8(bytes, scalar);
        const bool kept = scalar == U'-' || scalar == U'.' || scalar == U'_' || scalar == U'~' ||
                          text::isAlphanumeric(scalar);
        if (kept) {
            encoded += bytes;
        } else {
            appendEscapes(encoded, bytes);
        }
    }
    return encoded;
}

// The URL parser takes ASCII only: letters outside ASCII that the query kept are escaped here.
std::string asciiOnly(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            appendEscapes(out, std::string_view(&c, 1));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string replacingPlaceholders(std::string_view text, std::string_view replacement) {
    std::string out;
    std::size_t from = 0;
    for (auto at = text.find(placeholder); at != std::string_view::npos;
         at = text.find(placeholder, from)) {
        out.append(text.substr(from, at - from));
        out.append(replacement);
        from = at + placeholder.size();
    }
    out.append(text.substr(from));
    return out;
}

[[noreturn]] void failURL() {
    throw CommandError::invalid("Use an HTTP or HTTPS URL. Put {query} where search text belongs.");
}

LauncherQuicklink quicklink(const char* id, const char* name, const char* templateText) {
    return LauncherQuicklink{*UUID::parse(id), name, templateText, true};
}

} // namespace

const std::vector<LauncherQuicklink>& LauncherQuicklink::defaults() {
    static const std::vector<LauncherQuicklink> links = {
        quicklink("ADFD2026-52E5-4B75-97B0-101101101101", "Google",
                  "https://www.google.com/search?q={query}"),
        quicklink("ADFD2026-52E5-4B75-97B0-202202202202", "DuckDuckGo",
                  "https://duckduckgo.com/?q={query}"),
    };
    return links;
}

bool LauncherQuicklink::requiresInput() const {
    return template_.find(placeholder) != std::string::npos;
}

URL LauncherQuicklink::destination(std::string_view input) const {
    const auto query = text::trimmingWhitespacesAndNewlines(input);
    if (requiresInput() && query.empty()) {
        throw CommandError::invalid("Enter a search query.");
    }
    const std::string value = replacingPlaceholders(template_, encodedQuery(query));
    if (text::trimmingWhitespacesAndNewlines(name).empty()) {
        failURL();
    }
    if (value.find_first_of("{}") != std::string::npos) {
        failURL();
    }
    const auto url = URL::parse(asciiOnly(value));
    if (!url) {
        failURL();
    }
    const std::string scheme = text::lowercased(url->scheme());
    if (scheme != "http" && scheme != "https") {
        failURL();
    }
    const auto host = url->host();
    if (!host || host->empty() || url->user() || url->password()) {
        failURL();
    }
    return *url;
}

void encode(JSONEncoder& encoder, const LauncherQuicklink& q) {
    encoder.field("id", q.id);
    encoder.field("name", q.name);
    encoder.field("template", q.template_);
    encoder.field("isEnabled", q.isEnabled);
}

void decode(const JSONDecoder& decoder, LauncherQuicklink& q) {
    decoder.field("id", q.id);
    decoder.field("name", q.name);
    decoder.field("template", q.template_);
    decoder.field("isEnabled", q.isEnabled);
}

} // namespace vell
