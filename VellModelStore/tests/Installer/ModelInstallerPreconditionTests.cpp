#include "VellModelStore/Installer/ModelInstaller.hpp"

#include "VellCore/Models/ModelManifest.hpp"
#include "VellModelStore/Install/InstallMarker.hpp"
#include "VellModelStore/tests/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vell {
namespace {

namespace fs = std::filesystem;
using E = ModelStoreError;
using modelstore_test::TemporaryFolder;
using modelstore_test::writeFile;

HostEnvironment host(bool appleSilicon, std::int64_t macOS) {
    HostEnvironment h;
    h.isAppleSilicon = appleSilicon;
    h.macOSMajorVersion = macOS;
    h.loadsCompiledModelBundles = true;
    return h;
}

std::unique_ptr<ModelInstaller> installer(const fs::path& root, std::int64_t available,
                                          HostEnvironment environment = host(false, 0)) {
    ModelInstaller::Configuration configuration;
    configuration.paths = {root, "Vell One"};
    configuration.availableBytes = [available] { return available; };
    configuration.host = environment;
    return std::make_unique<ModelInstaller>(std::move(configuration));
}

TEST(ModelInstallerPreconditions, PlatformComesFirst) {
    TemporaryFolder folder;
    auto manifest = modelstore_test::manifestWith("m", {{"a.bin", "aaaa"}});
    struct Case {
        const char* name;
        ModelArchitecture architecture;
        std::optional<std::int64_t> minimum;
        HostEnvironment host;
        std::optional<E> expected;
    };
    const Case cases[] = {
        {"any machine", ModelArchitecture::any, std::nullopt, host(false, 0), std::nullopt},
        {"Apple silicon needed", ModelArchitecture::appleSilicon, std::nullopt, host(false, 0),
         E::UnsupportedArchitecture{}},
        {"same version", ModelArchitecture::any, 14, host(true, 14), std::nullopt},
        {"newer version needed", ModelArchitecture::any, 15, host(true, 14),
         E::UnsupportedOS{15, 14}},
        {"Linux and a version", ModelArchitecture::any, 14, host(false, 0),
         E::UnsupportedOS{14, 0}},
    };
    for (const auto& c : cases) {
        manifest.requiredArchitecture = c.architecture;
        manifest.minimumMacOSMajorVersion = c.minimum;
        // Even with no room at all, the platform decides first.
        const auto tight = installer(folder.path(), 0, c.host);
        EXPECT_EQ(tight->platformFailure(manifest), c.expected) << c.name;
        if (c.expected) {
            EXPECT_EQ(tight->preconditionFailure(manifest), c.expected) << c.name;
        }
    }
}

TEST(ModelInstallerPreconditions, DiskSpaceCountsOnlyWhatIsStillToDownload) {
    // Three files of 10, 20 and 30 bytes and a budget of 100.
    auto manifest = modelstore_test::manifestWith("m", {{"a.bin", std::string(10, 'a')},
                                                        {"b.bin", std::string(20, 'b')},
                                                        {"c.bin", std::string(30, 'c')}});
    manifest.specializationByteBudget = 100;
    struct Case {
        const char* name;
        std::function<void(const ModelStorePaths&)> prepare;
        std::int64_t required;
    };
    const Case cases[] = {
        {"nothing yet", [](const ModelStorePaths&) {}, 160},
        {"all staged, whole or partial",
         [&](const ModelStorePaths& p) {
             const auto s = p.stagingDirectory(manifest);
             writeFile(s / "a.bin", std::string(10, 'a'));
             writeFile(s / "b.bin.part", std::string(20, 'b'));
             writeFile(s / "c.bin.part", std::string(30, 'c'));
         },
         100},
        {"a final file hides its part",
         [&](const ModelStorePaths& p) {
             const auto s = p.stagingDirectory(manifest);
             writeFile(s / "c.bin", std::string(5, 'c'));
             writeFile(s / "c.bin.part", std::string(30, 'c'));
         },
         155},
        {"unchanged files of the live install",
         [&](const ModelStorePaths& p) {
             const auto live = p.installedDirectory(manifest);
             writeFile(live / "a.bin", std::string(10, 'a'));
             writeFile(live / "b.bin", std::string(20, 'b'));
             InstallMarker marker(manifest, Date(0), false);
             marker.fileCount = 2;
             marker.write(live);
         },
         130},
        {"more staged than the total",
         [&](const ModelStorePaths& p) {
             writeFile(p.stagingDirectory(manifest) / "a.bin.part", std::string(500, 'a'));
         },
         100},
    };
    for (const auto& c : cases) {
        for (const std::int64_t available : {c.required, c.required - 1}) {
            TemporaryFolder folder;
            const auto subject = installer(folder.path(), available);
            c.prepare(subject->paths());
            const std::optional<E> expected =
                available < c.required
                    ? std::optional<E>(E::InsufficientDisk{c.required, available})
                    : std::nullopt;
            EXPECT_EQ(subject->preconditionFailure(manifest), expected)
                << c.name << " with " << available;
        }
    }
}

} // namespace
} // namespace vell
