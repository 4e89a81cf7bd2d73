#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/HostEnvironment.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellModelStore/tests/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

namespace fs = std::filesystem;
namespace catalog = ModelManifestCatalog;
using modelstore_test::TemporaryFolder;
using modelstore_test::writeFile;

ModelManifest manifest(std::string id, std::vector<std::string> coupled = {}) {
    auto m = modelstore_test::manifestWith(std::move(id), {{"model.bin", "weights"}});
    if (!coupled.empty()) {
        m.coupledResources.emplace();
        for (auto& resource : coupled) {
            m.coupledResources->push_back(
                {std::move(resource), CoupledModelResourcePurpose::customVocabulary});
        }
    }
    return m;
}

std::vector<std::string> ids(const std::vector<ModelManifest>& manifests) {
    std::vector<std::string> result;
    for (const auto& m : manifests)
        result.push_back(m.modelID);
    return result;
}

catalog::ManifestsByID byID(const std::vector<ModelManifest>& manifests) {
    catalog::ManifestsByID result;
    for (const auto& m : manifests)
        result.emplace(m.modelID, m);
    return result;
}

TEST(ModelManifestCatalog, ValidationReportsTheFirstBrokenCoupling) {
    struct Case {
        const char* name;
        std::vector<ModelManifest> manifests;
        std::string description;
    };
    const Case cases[] = {
        {"duplicate model",
         {manifest("X"), manifest("Y"), manifest("X")},
         "model X is declared more than once"},
        {"two-model cycle",
         {manifest("A", {"B"}), manifest("B", {"A"})},
         "coupling cycle A -> B -> A"},
        {"self coupling", {manifest("A", {"A"})}, "coupling cycle A -> A"},
        {"resource listed twice",
         {manifest("A", {"B", "B"}), manifest("B")},
         "A declares B more than once"},
        {"missing resource", {manifest("A", {"M"})}, "A refers to missing resource M"},
        {"deep cycle",
         {manifest("A", {"B"}), manifest("B", {"C"}), manifest("C", {"B"})},
         "coupling cycle B -> C -> B"},
    };
    for (const auto& c : cases) {
        try {
            catalog::validateCoupling(c.manifests);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const catalog::CouplingFailure& failure) {
            EXPECT_EQ(std::string(failure.what()), c.description) << c.name;
        }
    }
    EXPECT_NO_THROW(catalog::validateCoupling({manifest("A", {"B"}), manifest("B")}));
}

TEST(ModelManifestCatalog, InstallationOrderIsDepthFirstWithEachModelOnce) {
    const auto manifests = byID({manifest("A", {"B", "C"}), manifest("B", {"D", "C"}),
                                 manifest("C"), manifest("D"), manifest("E")});
    EXPECT_EQ(ids(catalog::installationOrder("A", manifests)),
              (std::vector<std::string>{"A", "B", "D", "C"}));
    EXPECT_EQ(catalog::coupledResourceModelIDs("A", manifests),
              (std::set<std::string>{"B", "C", "D"}));
    EXPECT_EQ(ids(catalog::installationOrder("E", manifests)), (std::vector<std::string>{"E"}));
    EXPECT_TRUE(catalog::coupledResourceModelIDs("E", manifests).empty());

    for (const auto& empty : {manifests, catalog::ManifestsByID{}}) {
        try {
            (void)catalog::installationOrder("Z", empty);
            ADD_FAILURE() << "unknown root accepted";
        } catch (const catalog::CouplingFailure& failure) {
            EXPECT_EQ(failure.payload(), catalog::CouplingFailure::Payload(
                                             catalog::CouplingFailure::UnknownModel{"Z"}));
        }
    }
}

class CatalogFolder : public ::testing::Test {
protected:
    fs::path manifests() const { return folder.path() / "app" / "ModelManifests"; }
    void put(const std::string& name, const ModelManifest& m) {
        writeFile(manifests() / name, encodeJSON(m));
    }
    std::vector<fs::path> candidates() const { return {folder.path() / "app" / "bin"}; }
    TemporaryFolder folder;
};

TEST_F(CatalogFolder, LoadsOnlyJSONFilesInNameOrder) {
    put("b.json", manifest("model.b"));
    put("a.json", manifest("model.a", {"model.b"}));
    put("Z.json", manifest("model.z"));
    put("upper.JSON", manifest("model.upper"));
    writeFile(manifests() / "notes.txt", "not a manifest");

    EXPECT_EQ(ids(catalog::loadBundled(candidates())),
              (std::vector<std::string>{"model.z", "model.a", "model.b"}));
    const auto byModel = catalog::bundledByModelID(candidates());
    EXPECT_EQ(byModel.size(), 3u);
    EXPECT_EQ(byModel.at("model.a"), manifest("model.a", {"model.b"}));
}

TEST_F(CatalogFolder, AnEmptyFolderIsAnEmptyCatalog) {
    fs::create_directories(manifests());
    EXPECT_TRUE(catalog::loadBundled(candidates()).empty());
}

TEST_F(CatalogFolder, FailuresNameTheirCause) {
    EXPECT_THROW(
        {
            try {
                (void)catalog::loadBundled(candidates());
            } catch (const catalog::LoadFailure& failure) {
                EXPECT_EQ(failure.kind(), catalog::LoadFailure::Case::resourceDirectoryMissing);
                EXPECT_STREQ(failure.what(),
                             "The bundled ModelManifests resource directory is missing.");
                throw;
            }
        },
        catalog::LoadFailure);

    put("a.json", manifest("X"));
    put("b.json", manifest("X"));
    try {
        (void)catalog::loadBundled(candidates());
        ADD_FAILURE() << "duplicate accepted";
    } catch (const catalog::LoadFailure& failure) {
        EXPECT_EQ(failure.kind(), catalog::LoadFailure::Case::invalidCoupling);
        EXPECT_STREQ(failure.what(), "The bundled model relationship graph is invalid: model X "
                                     "is declared more than once");
    }

    writeFile(manifests() / "c.json", R"({"modelID":"Y"})");
    try {
        (void)catalog::loadBundled(candidates());
        ADD_FAILURE() << "undecodable accepted";
    } catch (const catalog::LoadFailure& failure) {
        EXPECT_EQ(failure.kind(), catalog::LoadFailure::Case::undecodable);
        EXPECT_EQ(std::string(failure.what()).rfind("Manifest c.json could not be decoded: ", 0),
                  0u)
            << failure.what();
    }

    // The text names the field and what is wrong with it, not only that something is.
    fs::remove(manifests() / "c.json");
    fs::remove(manifests() / "b.json");
    auto negative = manifest("Z");
    negative.files[0].byteSize = -7;
    put("d.json", negative);
    try {
        (void)catalog::loadBundled(candidates());
        ADD_FAILURE() << "negative size accepted";
    } catch (const catalog::LoadFailure& failure) {
        EXPECT_STREQ(failure.what(), "Manifest d.json could not be decoded: dataCorrupted at "
                                     "files[0].byteSize: The value cannot be negative.");
    }
}

TEST_F(CatalogFolder, ResourceFolderIsFoundBesideOrInsideTheBundleFolder) {
    const fs::path app = folder.path() / "app";
    const fs::path inBundle = app / "bin" / "Vell_VellModelStore.bundle" / "ModelManifests";
    fs::create_directories(inBundle);
    EXPECT_EQ(catalog::manifestDirectory(candidates()), inBundle);
    fs::create_directories(app / "bin" / "ModelManifests");
    EXPECT_EQ(catalog::manifestDirectory(candidates()), app / "bin" / "ModelManifests");
    EXPECT_EQ(catalog::manifestDirectory({folder.path() / "elsewhere" / "bin"}), std::nullopt);
}

// The manifests the build ships, found from this test program's place in the build tree as the
// application finds them from its own: every model this machine can run, none of them refused
// here, each recogniser installed with the aligner.
TEST(ShippedManifests, EveryModelThisDesktopRunsCanBeInstalled) {
    const auto manifests = catalog::bundledByModelID();
    const std::string small(ASRModelIDs::qwen3ASRZeroPoint6BMLX8Bit);
    const std::string large(ASRModelIDs::qwen3ASROnePoint7BMLX8Bit);
    const std::string aligner(AlignmentModelIDs::qwen3ForcedAligner);
    const HostEnvironment host = HostEnvironment::current();
    for (const auto& id : {small, large, aligner}) {
        ASSERT_TRUE(manifests.contains(id)) << id;
        const ModelManifest& m = manifests.at(id);
        EXPECT_EQ(m.resolvedRuntimeKind(), ModelRuntimeKind::mlx) << id;
        EXPECT_EQ(platformFailure(m, host), std::nullopt) << id;
        EXPECT_FALSE(m.repository.empty()) << id;
        // Until a maintainer pins them, the files are named and the rest is read from the hub.
        if (!m.pinned) {
            EXPECT_FALSE(m.files.empty()) << id;
        }
    }
    EXPECT_EQ(ids(catalog::installationOrder(small, manifests)),
              (std::vector<std::string>{small, aligner}));
    EXPECT_EQ(ids(catalog::installationOrder(large, manifests)),
              (std::vector<std::string>{large, aligner}));
}

} // namespace
} // namespace vell
