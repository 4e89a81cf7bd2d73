#include "VellMac/Launch/PackagedResourceCheck.hpp"

#include "VellDesign/AgentIcons/ConnectionAppArtwork.hpp"
#include "VellDesign/Assets/Symbols.hpp"
#include "VellMac/Settings/AppResources.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"

#include <QFile>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QWidget>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <system_error>

namespace vell::PackagedResourceCheck {

namespace fs = std::filesystem;

namespace {

// The check's own failure; its printed form is `invalidDescription` of the message.
class CheckFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& message) {
    throw CheckFailure(message);
}

std::string normalized(const fs::path& path) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(path, error);
    return (error ? path : canonical).lexically_normal().string();
}

void renderWelcome(const Inputs& inputs) {
    std::unique_ptr<QWidget> page(inputs.makeWelcomePage ? inputs.makeWelcomePage() : nullptr);
    if (!page) {
        fail("Welcome could not be rendered");
    }
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->setGeometry(0, 0, welcomeWidth, welcomeHeight);
    if (QLayout* layout = page->layout()) {
        layout->activate();
    }
    QImage bitmap(page->size() * page->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) {
        fail("Welcome could not be rendered");
    }
    bitmap.setDevicePixelRatio(page->devicePixelRatioF());
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    page->render(&painter);
}

void check(const Inputs& inputs) {
    renderWelcome(inputs);
    if (!inputs.resourceBundle) {
        fail("The app artwork bundle is missing");
    }
    if (!inputs.expectedBundle ||
        normalized(*inputs.resourceBundle) != normalized(*inputs.expectedBundle)) {
        fail("Artwork loaded from outside share/vell-one");
    }
    for (const std::string_view image : requiredImages()) {
        const fs::path file = *inputs.resourceBundle / std::string(image);
        if (QImage(QString::fromStdString(file.string())).isNull()) {
            fail("Missing or unreadable artwork: " + std::string(image));
        }
    }
    for (const QString& resource : inputs.compiledResources) {
        if (!QFile::exists(resource)) {
            fail("Missing compiled resource: " + resource.toStdString());
        }
    }
    if (!inputs.connectionImages || inputs.connectionImages() != connectionImageCount) {
        fail("Connection artwork is incomplete");
    }
    if (!inputs.loadManifests || inputs.loadManifests() == 0) {
        fail("Model manifests are missing");
    }
}

} // namespace

const std::vector<std::string_view>& requiredImages() {
    static const std::vector<std::string_view> images{
        "Onboarding/mark.png",        "Onboarding/Dock/messages.png",
        "Onboarding/Dock/mail.png",   "Onboarding/Dock/notes.png",
        "Onboarding/Dock/claude.png", "Onboarding/Dock/chatgpt.png",
        "Onboarding/Dock/slack.png",  "Onboarding/Dock/notion.png",
        "Onboarding/Dock/cursor.png", "Onboarding/Dock/vscode.png",
        "Connections/perplexity.png", "Connections/google-calendar.ico",
    };
    return images;
}

fs::path packagedBundleLocation(const fs::path& programFolder) {
    return (programFolder.parent_path() / "share/vell-one" /
            std::string(AppResources::bundleFolderName))
        .lexically_normal();
}

Inputs Inputs::defaults(std::function<QWidget*()> makeWelcomePage) {
    Inputs inputs;
    inputs.makeWelcomePage = std::move(makeWelcomePage);
    inputs.resourceBundle = AppResources::bundle();
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        inputs.expectedBundle = packagedBundleLocation(program.parent_path());
    }
    for (const auto& symbol : design::symbolTable()) {
        inputs.compiledResources.push_back(design::symbolResource(symbol.name));
    }
    inputs.connectionImages = [] { return design::ConnectionAppArtwork::shared().images.size(); };
    inputs.loadManifests = [] { return ModelManifestCatalog::loadBundled().size(); };
    return inputs;
}

std::string invalidDescription(std::string_view message) {
    std::string out = "invalid(\"";
    for (const char c : message) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\")";
}

int run(const Inputs& inputs, std::ostream& out, std::ostream& err) {
    try {
        check(inputs);
    } catch (const CheckFailure& failure) {
        err << "Packaged resource check failed: " << invalidDescription(failure.what()) << '\n';
        err.flush();
        return 1;
    } catch (const std::exception& failure) {
        // The catalogue's own errors keep their own description.
        err << "Packaged resource check failed: " << failure.what() << '\n';
        err.flush();
        return 1;
    }
    out << okLine << '\n';
    out.flush();
    return 0;
}

} // namespace vell::PackagedResourceCheck
