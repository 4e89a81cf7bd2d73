#include "VellModelStore/Network/ModelRepositoryAssetSource.hpp"

#include "VellCore/Models/ModelManifest.hpp"
#include "VellModelStore/Network/HTTPHeaderValues.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(ModelRepositoryAssetSource, ComposesTheHubFileAddress) {
    struct Case {
        const char* name;
        std::optional<std::string> subpath;
        ManifestFile file;
        ModelHubSettings hub;
        std::string expected;
    };
    const ModelHubSettings local{"http", "127.0.0.1", 8123};
    const Case cases[] = {
        {"no subpath",
         std::nullopt,
         {"dir/file.bin", 1, {}, {}},
         {},
         "https://huggingface.co/owner/name/resolve/R/dir/file.bin"},
        {"empty subpath",
         std::string(),
         {"file.bin", 1, {}, {}},
         {},
         "https://huggingface.co/owner/name/resolve/R/file.bin"},
        {"subpath",
         std::string("S"),
         {"dir/file.bin", 1, {}, {}},
         {},
         "https://huggingface.co/owner/name/resolve/R/S/dir/file.bin"},
        {"remote path wins",
         std::string("S"),
         {"dir/file.bin", 1, {}, std::string("other/x.bin")},
         {},
         "https://huggingface.co/owner/name/resolve/R/other/x.bin"},
        {"space is encoded",
         std::nullopt,
         {"my file.bin", 1, {}, {}},
         {},
         "https://huggingface.co/owner/name/resolve/R/my%20file.bin"},
        {"local hub",
         std::nullopt,
         {"a.bin", 1, {}, {}},
         local,
         "http://127.0.0.1:8123/owner/name/resolve/R/a.bin"},
    };
    for (const auto& c : cases) {
        ModelManifest manifest;
        manifest.repository = "owner/name";
        manifest.repositoryRevision = "R";
        manifest.repositorySubpath = c.subpath;
        const auto url = ModelRepositoryAssetSource::url(c.file, manifest, c.hub);
        ASSERT_TRUE(url.has_value()) << c.name;
        EXPECT_EQ(url->absoluteString(), c.expected) << c.name;
    }
    ModelManifest manifest;
    manifest.repository = "owner/name";
    EXPECT_EQ(
        ModelRepositoryAssetSource::url({"a.bin", 1, {}, {}}, manifest, {"https", "bad host", {}}),
        std::nullopt);
}

TEST(HTTPHeaderValues, RetryAfterIsADecimalNumberOfSeconds) {
    struct Case {
        const char* value;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"120", 120.0},
        {"1.5", 1.5},
        {" 30 ", 30.0},
        {"", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
        {"12abc", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HTTPHeaderValues::parseRetryAfter(c.value), c.expected) << c.value;
    }
    EXPECT_EQ(HTTPHeaderValues::parseContentLength("1024"), 1024);
    EXPECT_EQ(HTTPHeaderValues::parseContentLength("-1"), std::nullopt);
    EXPECT_TRUE(HTTPHeaderValues::namesEqual("retry-after", "Retry-After"));
}

} // namespace
} // namespace vell
