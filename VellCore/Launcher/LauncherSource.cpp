#include "VellCore/Launcher/LauncherSource.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"

namespace vell {
namespace {
using S = LauncherSource;
constexpr std::pair<S, std::string_view> sourceNames[] = {
    {S::application, "application"}, {S::file, "file"},       {S::shortcut, "shortcut"},
    {S::quicklink, "quicklink"},     {S::command, "command"},
};
constexpr std::pair<S, std::string_view> sourceTitles[] = {
    {S::application, "Applications"}, {S::file, "Files and folders"},
    {S::shortcut, "Apple Shortcuts"}, {S::quicklink, "Quicklinks"},
    {S::command, "Custom scripts"},
};
} // namespace

std::string_view rawValue(LauncherSource source) {
    return catalog_detail::rawValueIn(sourceNames, source);
}
std::string_view title(LauncherSource source) {
    return catalog_detail::rawValueIn(sourceTitles, source);
}
template <> std::optional<LauncherSource> fromRawValue<LauncherSource>(std::string_view text) {
    return catalog_detail::valueIn(sourceNames, text);
}
void encode(JSONEncoder& encoder, LauncherSource source) {
    encoder.rawValue(source, sourceNames);
}
void decode(const JSONDecoder& decoder, LauncherSource& source) {
    decoder.rawValue(source, sourceNames);
}

std::string LauncherScope::title(const std::set<LauncherSource>& sources) {
    using Set = std::set<LauncherSource>;
    const std::pair<Set, std::string_view> named[] = {
        {{S::file}, "Files"},
        {{S::application}, "Apps"},
        {{S::shortcut, S::command}, "Shortcuts and scripts"},
        {{S::shortcut}, "Shortcuts"},
        {{S::command}, "Scripts"},
        {{S::quicklink}, "Quicklinks"},
    };
    for (const auto& [set, name] : named) {
        if (set == sources) {
            return std::string(name);
        }
    }
    std::string joined;
    for (const auto source : allLauncherSources) {
        if (sources.contains(source)) {
            if (!joined.empty()) {
                joined += ", ";
            }
            joined += vell::title(source);
        }
    }
    return joined;
}

} // namespace vell
