#include "VellModelStore/Integrity/IntegrityVerifier.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Models/ModelStoreError.hpp"
#include "VellModelStore/tests/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vell {
namespace {

namespace fs = std::filesystem;
namespace verifier = IntegrityVerifier;
using E = ModelStoreError;
using modelstore_test::TemporaryFolder;
using modelstore_test::TestFile;

const std::string emptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::optional<E> verifyError(const ManifestFile& file, const fs::path& folder) {
    try {
        verifier::verify(file, folder);
        return std::nullopt;
    } catch (const E& error) {
        return error;
    }
}

TEST(IntegrityVerifier, DigestMatchesKnownAnswersForEveryChunkSize) {
    TemporaryFolder folder;
    const std::string data(10'000, 'x');
    modelstore_test::writeFile(folder.path() / "data", data);
    modelstore_test::writeFile(folder.path() / "empty", "");
    modelstore_test::writeFile(folder.path() / "abc", "abc");
    for (std::size_t chunk :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, verifier::defaultChunkBytes}) {
        EXPECT_EQ(verifier::sha256(folder.path() / "data", chunk), modelstore_test::sha256Hex(data))
            << chunk;
    }
    EXPECT_EQ(verifier::sha256(folder.path() / "empty"), emptyDigest);
    EXPECT_EQ(verifier::sha256(folder.path() / "abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_THROW((void)verifier::sha256(folder.path() / "missing"), std::system_error);
}

TEST(IntegrityVerifier, VerifyReportsEachKindOfDamage) {
    TemporaryFolder folder;
    modelstore_test::writeFile(folder.path() / "sub/w.bin", "weights");
    modelstore_test::writeFile(folder.path() / "zero.bin", "");
    modelstore_test::writeFile(folder.path() / "../outside.bin", "weights");
    const std::string digest = modelstore_test::sha256Hex("weights");
    std::string upper = digest;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string wrong(64, '0');
    std::string wrongUpper(64, 'A');

    struct Case {
        const char* name;
        ManifestFile file;
        std::optional<E> expected;
    };
    const Case cases[] = {
        {"good", {"sub/w.bin", 7, digest, {}}, std::nullopt},
        {"upper-case digest", {"sub/w.bin", 7, upper, {}}, std::nullopt},
        {"no digest", {"sub/w.bin", 7, std::nullopt, {}}, std::nullopt},
        {"empty file", {"zero.bin", 0, emptyDigest, {}}, std::nullopt},
        {"empty file, other digest",
         {"zero.bin", 0, wrong, {}},
         E::ChecksumMismatch{"zero.bin", wrong, emptyDigest}},
        {"wrong digest in upper case",
         {"sub/w.bin", 7, wrongUpper, {}},
         E::ChecksumMismatch{"sub/w.bin", std::string(64, 'a'), digest}},
        {"one byte short", {"sub/w.bin", 8, wrong, {}}, E::SizeMismatch{"sub/w.bin", 8, 7}},
        {"absent", {"gone.bin", 3, std::nullopt, {}}, E::IncompleteInstall{{"gone.bin"}}},
        {"a folder", {"sub", 0, std::nullopt, {}}, E::IncompleteInstall{{"sub"}}},
        {"outside the folder",
         {"../outside.bin", 7, digest, {}},
         E::IncompleteInstall{{"../outside.bin"}}},
        {"absolute",
         {(folder.path() / "sub/w.bin").string(), 7, digest, {}},
         E::IncompleteInstall{{(folder.path() / "sub/w.bin").string()}}},
    };
    const fs::path model = folder.path();
    for (const auto& c : cases) {
        EXPECT_EQ(verifyError(c.file, model), c.expected) << c.name;
    }
}

TEST(IntegrityVerifier, MissingFilesIsTheCheapCheckInManifestOrder) {
    TemporaryFolder folder;
    const auto manifest = modelstore_test::manifestWith(
        "m", {{"a.bin", "aaaa"}, {"b/b.bin", "bb"}, {"c.bin", "c"}, {"d.bin", "dddd"}});
    modelstore_test::writeFiles(folder.path(),
                                {{"a.bin", "aaaa"}, {"c.bin", "cc"}, {"d.bin", "DDDD"}});
    // Sizes only: d.bin differs in content but not in size.
    EXPECT_EQ(verifier::missingFiles(manifest, folder.path()),
              (std::vector<std::string>{"b/b.bin", "c.bin"}));
    EXPECT_EQ(verifier::missingFiles(manifest, folder.path() / "nowhere").size(), 4u);
}

TEST(IntegrityVerifier, VerifyAllPassesOnlyWhenEveryFilePasses) {
    const std::vector<TestFile> files = {
        {"a.bin", "alpha"}, {"b.bin", "beta"}, {"c/c.bin", "gamma"}, {"d.bin", "delta", false}};
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::size_t concurrency;
        std::optional<E> expected;
    };
    const Case cases[] = {
        {"intact, one at a time", [](const fs::path&) {}, 1, std::nullopt},
        {"intact, zero means one", [](const fs::path&) {}, 0, std::nullopt},
        {"intact, all at once", [](const fs::path&) {}, 64, std::nullopt},
        {"corrupt file",
         [](const fs::path& f) { modelstore_test::writeFile(f / "c/c.bin", "GAMMA"); }, 2,
         E::ChecksumMismatch{"c/c.bin", modelstore_test::sha256Hex("gamma"),
                             modelstore_test::sha256Hex("GAMMA")}},
        {"missing file", [](const fs::path& f) { fs::remove(f / "b.bin"); }, 3,
         E::IncompleteInstall{{"b.bin"}}},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        modelstore_test::writeFiles(folder.path(), files);
        c.damage(folder.path());
        const auto manifest = modelstore_test::manifestWith("m", files);
        std::optional<E> error;
        try {
            blockingWait(verifier::verifyAll(manifest, folder.path(), c.concurrency));
        } catch (const E& e) {
            error = e;
        }
        EXPECT_EQ(error, c.expected) << c.name;
    }
}

TEST(IntegrityVerifier, VerifyAllOfNoFilesTouchesNothing) {
    const auto manifest = modelstore_test::manifestWith("m", {});
    EXPECT_NO_THROW(blockingWait(verifier::verifyAll(manifest, "/nonexistent/folder", 4)));
}

TEST(IntegrityVerifier, AReadErrorIsTheFileSystemsError) {
    TemporaryFolder folder;
    // A folder opens for reading but every read fails.
    try {
        (void)verifier::sha256(folder.path());
        ADD_FAILURE() << "a folder was hashed";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::is_a_directory);
    }
}

} // namespace
} // namespace vell
