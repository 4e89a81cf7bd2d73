// Pictures of a few components compared with committed goldens. Regenerate the goldens with
//   VELL_UPDATE_GOLDENS=1 build/VellDesign/VellDesignTests --gtest_filter='Goldens.*'
// (or `make goldens`), then look at them before committing.

#include "GallerySheets.hpp"
#include "QtTestApplication.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Orb/OrbMotion.hpp"
#include "VellDesign/Painting/Painting.hpp"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include "VellDesign/tests/ImageComparison.hpp"
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace vell::design {
namespace {

TEST(Goldens, ComponentsMatchTheirPictures) {
    testing::testApplication();
    const char* names[] = {
        "keycaps-press-combo-orb-light",
        "keycaps-doubletap-fn-orb-dark",
        "orb-dictation-listening-turning-t1.3-orb-light",
        "orb-notetaker-paused-still-orb-dark",
        "meter-half-orb-dark",
        "hud-orb-dictation-locked-hovered-orb-light",
        "hud-classic-command-processing-orb-light",
        "grouped-card-three-rows-orb-dark",
    };
    std::map<QString, GalleryPicture> byName;
    for (auto& picture : galleryPictures()) {
        byName.emplace(picture.name, picture);
    }
    const bool update = std::getenv("VELL_UPDATE_GOLDENS") != nullptr;
    const QString folder = QStringLiteral(VELL_DESIGN_GOLDENS);
    QDir().mkpath(folder);
    for (const char* name : names) {
        auto found = byName.find(QString::fromUtf8(name));
        ASSERT_NE(found, byName.end()) << name;
        for (double ratio : {1.0, 2.0}) {
            const QImage image = found->second.render(ratio);
            const QString path = QString("%1/%2@%3x.png").arg(folder, name).arg(int(ratio));
            if (update) {
                ASSERT_TRUE(image.save(path)) << path.toStdString();
                continue;
            }
            QImage golden(path);
            ASSERT_FALSE(golden.isNull()) << "missing golden " << path.toStdString();
            QString why;
            EXPECT_TRUE(testing::closeEnough(image, golden, &why))
                << name << " @" << ratio << "x: " << why.toStdString();
        }
    }
}

TEST(Symbols, EveryNameTheComponentsUseResolvesToABundledPicture) {
    testing::testApplication();
    for (const auto& entry : symbolTable()) {
        const QString resource = symbolResource(entry.name);
        ASSERT_TRUE(QFile::exists(resource)) << entry.name;
        EXPECT_TRUE(QSvgRenderer(resource).isValid()) << entry.name;
    }
    // Every symbol name the sources pass to a drawing call resolves: the calls are read from the
    // module's own sources, so a new name without a picture fails here.
    const std::regex call(
        R"((\w*(?:Symbol|Glyph|HUDAction|StatusLine|EmptyState|AppIcon)\w*)\s*[({]([^;]*);)");
    const std::regex literal(R"re("([a-z]+(?:\.[a-z]+)*)")re");
    std::set<std::string> used;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(VELL_DESIGN_SOURCES)) {
        const auto path = entry.path().string();
        if (path.find("/tests/") != std::string::npos ||
            (entry.path().extension() != ".cpp" && entry.path().extension() != ".hpp")) {
            continue;
        }
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
            const std::string arguments = (*it)[2];
            for (std::sregex_iterator lit(arguments.begin(), arguments.end(), literal); lit != end;
                 ++lit) {
                used.insert((*lit)[1]);
            }
        }
    }
    for (const char* expected : {"pause.fill", "checkmark", "xmark", "arrow.up", "link",
                                 "chevron.right", "ellipsis.circle", "minus.circle"}) {
        EXPECT_TRUE(used.count(expected)) << "the scan missed " << expected;
    }
    // Names that reach the drawing call through a variable.
    used.insert("doc.on.doc");
    for (const auto& name : used) {
        EXPECT_FALSE(symbolResource(name).isEmpty()) << name;
    }
    EXPECT_TRUE(symbolResource("no.such.symbol").isEmpty());
    EXPECT_TRUE(QFile::exists(":/vell/design/Symbols/LICENSE"));
    EXPECT_TRUE(QFile::exists(":/vell/design/Fonts/LICENSE"));
}

TEST(OrbArtwork, EachDiscIsRenderedOncePerProductDiameterAndScale) {
    testing::testApplication();
    const auto before = orbArtworkKeys().size();
    for (int turn = 0; turn < 3; ++turn) {
        for (VellProduct product : {VellProduct::dictation, VellProduct::launcher}) {
            OrbRotor rotor(product, 0, 40);
            renderImage({37, 37}, 2, [&](QPainter& p) {
                paintOrb(p, QRectF(0, 0, 37, 37),
                         turningOrbFrame(product, OrbMode::listening, 0.5, rotor, turn * 0.3), {});
            });
        }
    }
    const auto keys = orbArtworkKeys();
    EXPECT_EQ(keys.size(), before + 2);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "gradient-dictation-37.0-2.0"), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), "gradient-launcher-37.0-2.0"), keys.end());
}

TEST(Fonts, TheBundledFamilyIsUsed) {
    testing::testApplication();
    EXPECT_EQ(QFontInfo(designFont(13)).family(), "Inter");
}

} // namespace
} // namespace vell::design

#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellDesign/AgentIcons/ConnectionAppArtwork.hpp"

namespace vell::design {
namespace {

TEST(ConnectionAppArtwork, LoadsWhatIsThereAndScalesItForMenus) {
    testing::testApplication();
    EXPECT_TRUE(ConnectionAppArtwork::load(std::nullopt).images.empty());

    vell::testing::TemporaryFolder bundle;
    auto write = [&](const QString& relative, QSize size) {
        const QString path = QString::fromStdString(bundle.path().string()) + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(path)) << path.toStdString();
    };
    write("Onboarding/Dock/claude.png", {1024, 1024});
    write("Onboarding/Dock/chatgpt.png", {300, 200});
    write("Connections/perplexity.png", {64, 64});
    write("Connections/google-calendar.ico", {32, 32});
    const QString folder = QString::fromStdString(bundle.path().string());
    auto partial = ConnectionAppArtwork::load(folder);
    EXPECT_EQ(partial.images.size(), 4u); // cursor and vscode are missing: left out
    EXPECT_EQ(partial.menuImages.size(), partial.images.size());
    EXPECT_EQ(partial.menuImages.at("claude").size, QSizeF(18, 18));
    EXPECT_EQ(partial.menuImages.at("chatgpt").size, QSizeF(18, 12));
    EXPECT_TRUE(partial.menuImages.at("perplexity").isTemplate);
    EXPECT_EQ(partial.menuImage(AgentAccessClient::codex), &partial.menuImages.at("chatgpt"));
    EXPECT_EQ(partial.menuImage(AgentAccessClient::other), nullptr);
    EXPECT_EQ(partial.menuImage(AgentAccessClient::cursor), nullptr);

    write("Onboarding/Dock/cursor.png", {16, 16});
    write("Onboarding/Dock/vscode.png", {16, 16});
    EXPECT_EQ(ConnectionAppArtwork::load(folder).images.size(), 6u); // a complete set
    EXPECT_EQ(aiAppIconGroupSize(28), QSizeF(96, 28));
}

} // namespace
} // namespace vell::design
