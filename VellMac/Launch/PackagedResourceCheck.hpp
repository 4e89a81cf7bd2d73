#pragma once

// A self-test of a packaged build, run with "--check-packaged-resources" instead of the
// application: the first onboarding page lays out and draws off screen, the artwork folder is
// the packaged one ("<prefix>/share/vell-one/Vell_VellMac.bundle" beside "<prefix>/bin"), each
// required image decodes, the symbols compiled into the program are there, the connection
// artwork is complete and the shipped model manifests load. It writes one line and gives the
// exit status: 0 when everything holds, 1 at the first failure. Main thread, before any event
// loop.

#include <QString>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace vell::PackagedResourceCheck {

inline constexpr std::string_view okLine =
    "Packaged resources OK: Welcome rendered, 12 images decoded, connections and manifests "
    "loaded.";
inline constexpr int welcomeWidth = 840;
inline constexpr int welcomeHeight = 500;
inline constexpr std::size_t connectionImageCount = 6;

// The twelve images, relative to the artwork folder, in the order they are examined.
const std::vector<std::string_view>& requiredImages();

// What the check examines; `defaults` fills each from the running program.
struct Inputs {
    // Builds the first onboarding page (diagnostics sharing shown off, "get started" doing
    // nothing); the check owns the widget it returns.
    std::function<QWidget*()> makeWelcomePage;
    // The artwork folder the application uses, and where a packaged build keeps it.
    std::optional<std::filesystem::path> resourceBundle;
    std::optional<std::filesystem::path> expectedBundle;
    // Resources compiled into the program that must be there (":/...").
    std::vector<QString> compiledResources;
    std::function<std::size_t()> connectionImages;
    // The shipped manifests' count; throws what the catalogue throws.
    std::function<std::size_t()> loadManifests;

    static Inputs defaults(std::function<QWidget*()> makeWelcomePage);
};

// "<program folder>/../share/vell-one/Vell_VellMac.bundle".
std::filesystem::path packagedBundleLocation(const std::filesystem::path& programFolder);

// Runs the steps in order and stops at the first failure: the OK line on `out`, or
// "Packaged resource check failed: " and the failure on `err`. A widget application object
// must exist.
int run(const Inputs& inputs, std::ostream& out, std::ostream& err);

// The printed form of the check's own failures: invalid("message"), with quotes and
// backslashes in the message escaped.
std::string invalidDescription(std::string_view message);

} // namespace vell::PackagedResourceCheck
