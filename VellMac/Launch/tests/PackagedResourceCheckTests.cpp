// The packaged-resource self-test over a real artwork folder: the OK line for a complete
// package, and the one failure line for each way a package can be incomplete.

#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellDesign/AgentIcons/ConnectionAppArtwork.hpp"
#include "VellMac/Launch/PackagedResourceCheck.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace vell {
namespace {

namespace fs = std::filesystem;
namespace Check = PackagedResourceCheck;

bool widgetsAvailable() {
    static int argc = 1;
    static char name[] = "VellMacUITests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// An installed layout: "<prefix>/bin" and the artwork in "<prefix>/share/vell-one".
struct Package {
    Package() {
        bundle = Check::packagedBundleLocation(root.path() / "bin");
        for (const auto image : Check::requiredImages()) {
            write(std::string(image));
        }
        manifests = [] { return std::size_t(3); };
    }
    void write(const std::string& relative) {
        const QString path = QString::fromStdString((bundle / relative).string());
        QDir().mkpath(QFileInfo(path).path());
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(path, relative.ends_with(".ico") ? "ICO" : "PNG"));
    }
    Check::Inputs inputs() const {
        Check::Inputs in;
        in.makeWelcomePage = [] {
            auto* page = new QWidget;
            auto* layout = new QVBoxLayout(page);
            layout->addWidget(new QLabel("Welcome to Vell One"));
            return page;
        };
        in.resourceBundle = bundle;
        in.expectedBundle = bundle;
        in.compiledResources = {":/vell/design/Symbols/soundwave.svg"};
        const QString folder = QString::fromStdString(bundle.string());
        in.connectionImages = [folder] {
            return design::ConnectionAppArtwork::load(folder).images.size();
        };
        in.loadManifests = [this] {
            ++manifestReads;
            return manifests();
        };
        return in;
    }
    int run(const Check::Inputs& in) {
        out.str({});
        err.str({});
        return Check::run(in, out, err);
    }

    vell::testing::TemporaryFolder root;
    fs::path bundle;
    std::function<std::size_t()> manifests;
    mutable int manifestReads = 0;
    std::ostringstream out, err;
};

TEST(PackagedResourceCheck, aCompletePackagePrintsTheOKLineOnly) {
    if (!widgetsAvailable()) {
        GTEST_SKIP() << "another test made a non-widget application object first";
    }
    Package p;
    EXPECT_EQ(p.run(p.inputs()), 0);
    EXPECT_EQ(p.out.str(), std::string(Check::okLine) + "\n");
    EXPECT_EQ(p.err.str(), "");
}

TEST(PackagedResourceCheck, eachIncompletePackageFailsWithItsLine) {
    if (!widgetsAvailable()) {
        GTEST_SKIP() << "another test made a non-widget application object first";
    }
    const struct {
        const char* name;
        std::function<void(Package&, Check::Inputs&)> spoil;
        std::string line;
        bool manifestsRead;
    } cases[] = {
        {"no welcome page", [](auto&, auto& in) { in.makeWelcomePage = nullptr; },
         "invalid(\"Welcome could not be rendered\")", false},
        {"no artwork", [](auto&, auto& in) { in.resourceBundle.reset(); },
         "invalid(\"The app artwork bundle is missing\")", false},
        {"artwork beside the program (a build folder)",
         [](Package& p, auto& in) { in.expectedBundle = p.root.path() / "elsewhere"; },
         "invalid(\"Artwork loaded from outside share/vell-one\")", false},
        {"a corrupt image stops the walk there",
         [](Package& p, auto&) {
             QFile file(QString::fromStdString((p.bundle / "Onboarding/Dock/notion.png").string()));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             fs::remove(p.bundle / "Onboarding/Dock/cursor.png");
         },
         "invalid(\"Missing or unreadable artwork: Onboarding/Dock/notion.png\")", false},
        {"a compiled resource missing",
         [](auto&, auto& in) { in.compiledResources.push_back(":/vell/missing.svg"); },
         "invalid(\"Missing compiled resource: :/vell/missing.svg\")", false},
        {"five of six connection images",
         [](auto&, auto& in) { in.connectionImages = [] { return std::size_t(5); }; },
         "invalid(\"Connection artwork is incomplete\")", false},
        {"no manifests", [](Package& p, auto&) { p.manifests = [] { return std::size_t(0); }; },
         "invalid(\"Model manifests are missing\")", true},
        {"manifests that do not load",
         [](Package& p, auto&) {
             p.manifests = []() -> std::size_t {
                 throw ModelManifestCatalog::LoadFailure::resourceDirectoryMissing();
             };
         },
         std::string(ModelManifestCatalog::LoadFailure::resourceDirectoryMissing().what()), true},
    };
    for (const auto& c : cases) {
        Package p;
        Check::Inputs in = p.inputs();
        c.spoil(p, in);
        EXPECT_EQ(p.run(in), 1) << c.name;
        EXPECT_EQ(p.out.str(), "") << c.name;
        EXPECT_EQ(p.err.str(), "Packaged resource check failed: " + c.line + "\n") << c.name;
        EXPECT_EQ(p.manifestReads > 0, c.manifestsRead) << c.name;
    }
}

TEST(PackagedResourceCheck, quotesAndBackslashesAreEscapedInTheFailure) {
    EXPECT_EQ(Check::invalidDescription("a \"b\" \\c"), "invalid(\"a \\\"b\\\" \\\\c\")");
    EXPECT_EQ(Check::packagedBundleLocation("/opt/vell/bin"),
              fs::path("/opt/vell/share/vell-one/Vell_VellMac.bundle"));
}

} // namespace
} // namespace vell
