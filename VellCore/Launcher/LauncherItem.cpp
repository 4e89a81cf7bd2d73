#include "VellCore/Launcher/LauncherItem.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"
#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/Graphemes.hpp"

namespace vell {

using Case = LauncherTarget::Case;

std::string_view LauncherItem::symbol() const {
    switch (target.kind) {
    case Case::application:
        return "app";
    case Case::file:
        return target.isDirectory ? "folder" : "doc";
    case Case::shortcut:
        return "square.stack.3d.up";
    case Case::quicklink:
        return "link";
    case Case::command:
        return "applescript";
    }
    return "doc";
}

bool LauncherItem::needsReview() const {
    return source == LauncherSource::command && !input;
}

std::string_view LauncherItem::actionTitle() const {
    if (source == LauncherSource::command) {
        return input ? "Run" : "Review";
    }
    return source == LauncherSource::shortcut ? "Run" : "Open";
}

std::string LauncherItem::kind(const FileTypeDescriber& describe) const {
    switch (target.kind) {
    case Case::application:
        return "Application";
    case Case::file:
        return target.isDirectory ? "Folder" : documentKind(target.url, describe);
    case Case::shortcut:
        return "Shortcut";
    case Case::quicklink:
        return "Quicklink";
    case Case::command:
        return "Script";
    }
    return "Document";
}

std::string LauncherItem::documentKind(const URL& url, const FileTypeDescriber& describe) {
    const std::string extension = url.pathExtension();
    if (extension.empty() || !describe) {
        return "Document";
    }
    const auto description = describe(extension);
    if (!description || description->empty()) {
        return "Document";
    }
    const auto first = text::graphemePrefix(*description, 1);
    return text::uppercased(first) + description->substr(first.size());
}

void encode(JSONEncoder& encoder, const LauncherItem& item) {
    encoder.field("id", item.id);
    encoder.field("name", item.name);
    encoder.field("subtitle", item.subtitle);
    encoder.field("source", item.source);
    encoder.field("target", item.target);
    encoder.field("input", item.input);
}

void decode(const JSONDecoder& decoder, LauncherItem& item) {
    decoder.field("id", item.id);
    decoder.field("name", item.name);
    decoder.field("subtitle", item.subtitle);
    decoder.field("source", item.source);
    decoder.field("target", item.target);
    decoder.field("input", item.input);
}

} // namespace vell

std::size_t std::hash<vell::LauncherItem>::operator()(const vell::LauncherItem& i) const noexcept {
    return vell::catalog_detail::hashAll(i.id, i.name, i.subtitle, i.source, i.target, i.input);
}
