#pragma once

// What a launcher result opens. JSON: a one-key object naming the variant, its payload under
// "_0" (and "isDirectory" for a file): {"file":{"_0":"file:///tmp/","isDirectory":true}}.

#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>

namespace vell {

struct LauncherTarget {
    enum class Case {
        application, // `url`: the application bundle
        file,        // `url` and `isDirectory`
        shortcut,    // `id`: an Apple Shortcut
        quicklink,   // `id`: a LauncherQuicklink
        command,     // `id`: a CommandDefinition
    };

    Case kind = Case::application;
    URL url;                  // application and file
    bool isDirectory = false; // file
    UUID id;                  // shortcut, quicklink and command

    static LauncherTarget application(URL url) {
        return {Case::application, std::move(url), false, {}};
    }
    static LauncherTarget file(URL url, bool isDirectory) {
        return {Case::file, std::move(url), isDirectory, {}};
    }
    static LauncherTarget shortcut(UUID id) { return {Case::shortcut, {}, false, id}; }
    static LauncherTarget quicklink(UUID id) { return {Case::quicklink, {}, false, id}; }
    static LauncherTarget command(UUID id) { return {Case::command, {}, false, id}; }

    // Same variant and equal payloads.
    friend bool operator==(const LauncherTarget& a, const LauncherTarget& b);
};

// Reading counts only keys naming a variant: not exactly one is a typeMismatch "Invalid
// number of keys found, expected one."; a bad URL or UUID fails the read.
void encode(JSONEncoder& encoder, const LauncherTarget& target);
void decode(const JSONDecoder& decoder, LauncherTarget& target);

} // namespace vell

template <> struct std::hash<vell::LauncherTarget> {
    std::size_t operator()(const vell::LauncherTarget& target) const noexcept;
};
