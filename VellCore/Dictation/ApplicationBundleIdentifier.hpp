#pragma once

// Bundle identifiers of destination applications: the one spelling rules are keyed by, and
// recognising this application itself (whose own identifiers never take an override). Pure.

#include <optional>
#include <string>
#include <string_view>

namespace vell::ApplicationBundleIdentifier {

// Trimmed of white space and newlines, lower-cased; absent when nothing is left.
std::optional<std::string> normalized(const std::optional<std::string_view>& identifier);

// One of this application's own identifiers (release, sandbox, development, or any
// development variant), compared after normalisation.
bool isVell(const std::optional<std::string_view>& identifier);

} // namespace vell::ApplicationBundleIdentifier
