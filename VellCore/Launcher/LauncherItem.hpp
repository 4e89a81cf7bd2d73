#pragma once

// One launcher result with the texts and symbol under which it is shown. `id` is a prefix
// naming the kind followed by the thing's identity ("app:", "file:", "shortcut:",
// "quicklink:", "command:"); it keys usage records and saved items. Equal when all six fields
// are equal.

#include "VellCore/Foundation/URL.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Launcher/LauncherSource.hpp"
#include "VellCore/Launcher/LauncherTarget.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

// The readable kind of a file-name extension from the desktop's type database ("Plain text
// document"), or nothing when the extension is unknown. Supplied by the platform layer.
using FileTypeDescriber = std::function<std::optional<std::string>(std::string_view extension)>;

struct LauncherItem {
    // Fixed at construction.
    std::string id;
    std::string name;
    // Second line; empty when there is none.
    std::string subtitle;
    LauncherSource source = LauncherSource::application;
    LauncherTarget target;
    // Text the query supplied for the result (a quicklink's "{query}", a command's input).
    std::optional<std::string> input;

    // The symbol image name, by target: "app", "folder", "doc", "square.stack.3d.up", "link",
    // "applescript".
    std::string_view symbol() const;
    // A script command without input is reviewed before it runs.
    bool needsReview() const;
    // "Review", "Run" or "Open".
    std::string_view actionTitle() const;
    // The kind label, by target: "Application", "Folder", the file's `documentKind`,
    // "Shortcut", "Quicklink", "Script".
    std::string kind(const FileTypeDescriber& describe = {}) const;
    // The type database's description of the URL's extension with its first character
    // upper-cased; "Document" for no extension, an unknown one or an empty description.
    static std::string documentKind(const URL& url, const FileTypeDescriber& describe = {});

    friend bool operator==(const LauncherItem&, const LauncherItem&) = default;
};

// "input" written only when present; the other five keys required.
void encode(JSONEncoder& encoder, const LauncherItem& item);
void decode(const JSONDecoder& decoder, LauncherItem& item);

} // namespace vell

template <> struct std::hash<vell::LauncherItem> {
    std::size_t operator()(const vell::LauncherItem& item) const noexcept;
};
