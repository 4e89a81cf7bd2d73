#include "VellCore/Launcher/LauncherTarget.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"

namespace vell {
namespace {
using C = LauncherTarget::Case;
constexpr std::pair<C, std::string_view> caseNames[] = {
    {C::application, "application"}, {C::file, "file"},       {C::shortcut, "shortcut"},
    {C::quicklink, "quicklink"},     {C::command, "command"},
};
bool holdsURL(C kind) {
    return kind == C::application || kind == C::file;
}
} // namespace

bool operator==(const LauncherTarget& a, const LauncherTarget& b) {
    if (a.kind != b.kind) {
        return false;
    }
    if (a.kind == C::file) {
        return a.url == b.url && a.isDirectory == b.isDirectory;
    }
    return holdsURL(a.kind) ? a.url == b.url : a.id == b.id;
}

void encode(JSONEncoder& encoder, const LauncherTarget& target) {
    JSONEncoder payload = encoder.enumCase(catalog_detail::rawValueIn(caseNames, target.kind));
    if (holdsURL(target.kind)) {
        payload.field("_0", target.url);
    } else {
        payload.field("_0", target.id);
    }
    if (target.kind == C::file) {
        payload.field("isDirectory", target.isDirectory);
    }
}

void decode(const JSONDecoder& decoder, LauncherTarget& target) {
    auto [name, payload] =
        decoder.enumCase({"application", "file", "shortcut", "quicklink", "command"});
    LauncherTarget read;
    read.kind = *catalog_detail::valueIn(caseNames, name);
    if (holdsURL(read.kind)) {
        payload.field("_0", read.url);
    } else {
        payload.field("_0", read.id);
    }
    if (read.kind == C::file) {
        payload.field("isDirectory", read.isDirectory);
    }
    target = std::move(read);
}

} // namespace vell

std::size_t
std::hash<vell::LauncherTarget>::operator()(const vell::LauncherTarget& t) const noexcept {
    vell::catalog_detail::Hasher hasher;
    hasher(t.kind);
    if (t.kind == vell::LauncherTarget::Case::application ||
        t.kind == vell::LauncherTarget::Case::file) {
        hasher(t.url);
        if (t.kind == vell::LauncherTarget::Case::file) {
            hasher(t.isDirectory);
        }
    } else {
        hasher(t.id);
    }
    return hasher.result();
}
