#include "VellCore/Launcher/LauncherAction.hpp"

#include "VellCore/Models/ValueHashing.hpp"

namespace vell {
namespace {
using A = LauncherAction;
constexpr std::pair<A, std::string_view> actionNames[] = {
    {A::open, "open"}, {A::reveal, "reveal"}, {A::copyPath, "copyPath"}};
constexpr std::pair<A, std::string_view> actionTitles[] = {
    {A::open, "Open"}, {A::reveal, "Show in Folder"}, {A::copyPath, "Copy Path"}};
} // namespace

std::string_view rawValue(LauncherAction action) {
    return catalog_detail::rawValueIn(actionNames, action);
}
std::string_view title(LauncherAction action) {
    return catalog_detail::rawValueIn(actionTitles, action);
}
template <> std::optional<LauncherAction> fromRawValue<LauncherAction>(std::string_view text) {
    return catalog_detail::valueIn(actionNames, text);
}

} // namespace vell
