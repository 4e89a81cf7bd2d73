#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Models/InstallEvent.hpp"
#include "VellCore/Models/ModelAssetState.hpp"
#include "VellCore/Models/WarmEvent.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using testing::failsToDecode;
using testing::roundTrip;
using K = DecodingError::Kind;
using E = ModelStoreError;

const DiagnosticCause loadCause(DiagnosticCause::Reason::coreMLLoadFailed,
                                DiagnosticCause::Domain::none, std::nullopt);

TEST(ModelStoreErrorTest, DescriptionsAndRetrying) {
    const struct {
        ModelStoreError error;
        std::string_view classification;
        std::string description;
        bool retryable;
    } cases[] = {
        {E::Transport{-1009, true}, "transport", "Waiting for the network.", true},
        {E::Transport{-1009, false}, "transport", "Waiting for the network.", false},
        {E::HTTPStatus{429, std::nullopt}, "httpStatus", "The model server returned 429.", true},
        {E::HTTPStatus{503, 30.0}, "httpStatus", "The model server returned 503.", true},
        {E::HTTPStatus{599, std::nullopt}, "httpStatus", "The model server returned 599.", true},
        {E::HTTPStatus{428, std::nullopt}, "httpStatus", "The model server returned 428.", false},
        {E::HTTPStatus{499, std::nullopt}, "httpStatus", "The model server returned 499.", false},
        {E::HTTPStatus{600, std::nullopt}, "httpStatus", "The model server returned 600.", false},
        {E::ChecksumMismatch{"a.bin", "ab", "cd"}, "checksumMismatch", "The download was damaged.",
         false},
        {E::IncompleteInstall{{"a.bin"}}, "incompleteInstall", "The download is incomplete.", true},
        {E::LanguageUnsupported{"m", "German"}, "languageUnsupported",
         "Choose a model available in German.", false},
        {E::ModelUnsupported{"m", ""}, "modelUnsupported", "", false},
        {E::AudioUnusable{"Too quiet."}, "audioUnusable", "Too quiet.", false},
        {E::RuntimeLoad{"mlx", "oom", std::nullopt}, "runtimeLoad",
         "Preparing this model failed on this Mac.", false},
        {E::ModelNotLoaded{"m"}, "modelNotLoaded", "The model is not ready yet.", true},
        {E::ModelStillDownloading{"m"}, "modelStillDownloading",
         "Still downloading. Try again when the model is ready.", true},
        {E::UnsupportedOS{26, 15}, "unsupportedOS", "This model requires macOS 26 or newer.",
         false},
        {E::InsufficientDisk{2150000000, 571000000}, "insufficientDisk",
         "Needs 2.15 GB, 571 MB free.", false},
        {E::DiskFull{}, "diskFull",
         "Your Mac ran out of disk space. Free some space, then retry the download.", false},
        {E::Cancelled{}, "cancelled", "The download was cancelled.", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.classification(), c.classification);
        EXPECT_EQ(c.error.errorDescription(), c.description);
        EXPECT_STREQ(c.error.what(), c.description.c_str());
        EXPECT_EQ(c.error.isRetryable(), c.retryable) << c.description;
        EXPECT_EQ(roundTrip(c.error), c.error) << encodeJSON(c.error);
    }
    EXPECT_EQ(ModelStoreError(E::SizeMismatch{"b.bin", 1, 2}).corruptFilePath(), "b.bin");
    EXPECT_EQ(ModelStoreError(E::ChecksumMismatch{"a.bin", "", ""}).corruptFilePath(), "a.bin");
    EXPECT_EQ(ModelStoreError(E::IncompleteInstall{{"a"}}).corruptFilePath(), std::nullopt);
    EXPECT_NE(ModelStoreError(E::CoreMLLoad{"x", "all", loadCause}),
              ModelStoreError(E::CoreMLLoad{"x", "all", std::nullopt}));
}

TEST(ModelStoreErrorTest, FileSizes) {
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "Zero KB"},      {1, "1 byte"},         {999, "999 bytes"},
        {1000, "1 KB"},      {12345, "12 KB"},      {999999, "1 MB"},
        {1234567, "1.2 MB"}, {571000000, "571 MB"}, {1234567890, "1.23 GB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(formattedFileSize(bytes), text) << bytes;
    }
}

TEST(ModelStoreErrorTest, StoredForms) {
    EXPECT_EQ(encodeJSON(ModelStoreError(E::DiskFull{})), R"({"diskFull":{}})");
    EXPECT_EQ(encodeJSON(ModelStoreError(E::HTTPStatus{503, std::nullopt})),
              R"({"httpStatus":{"_0":503}})");
    EXPECT_EQ(decodeJSON<ModelStoreError>(R"({"httpStatus":{"_0":503,"retryAfter":null}})"),
              ModelStoreError(E::HTTPStatus{503, std::nullopt}));
    EXPECT_EQ(decodeJSON<ModelStoreError>(R"({"cancelled":{},"unknownCase":{}})"),
              ModelStoreError(E::Cancelled{}));
    EXPECT_EQ(
        decodeJSON<ModelStoreError>(
            R"({"coreMLLoad":{"underlying":"E","computeUnits":"all","cause":{"reason":"coreMLLoadFailed","domain":"none"}}})"),
        ModelStoreError(E::CoreMLLoad{"E", "all", loadCause}));
    const std::pair<const char*, K> failures[] = {
        {R"({})", K::typeMismatch},
        {R"({"diskFull":{},"cancelled":{}})", K::typeMismatch},
        {R"({"diskFull":true})", K::typeMismatch},
        {R"({"transport":{"code":1}})", K::keyNotFound},
        {R"({"sizeMismatch":{"file":"a","expected":"1","actual":2}})", K::typeMismatch},
    };
    for (const auto& [json, kind] : failures) {
        EXPECT_TRUE(failsToDecode<ModelStoreError>(json, kind)) << json;
    }
}

TEST(ModelAssetStateTest, DerivedValuesAndJSON) {
    const DownloadProgress progress{1048576, 571000000, std::nullopt, 0, 12};
    const WarmKey key{"m", "r", "/p", "24A335", "all"};
    const struct {
        ModelAssetState state;
        bool busy, installed;
    } cases[] = {
        {ModelAssetState::absent(), false, false},
        {ModelAssetState::downloading(progress), true, false},
        {ModelAssetState::staged(), true, false},
        {ModelAssetState::cold(), false, true},
        {ModelAssetState::warming(Date(757382400)), true, true},
        {ModelAssetState::warm(key), false, true},
        {ModelAssetState::failed(E::DiskFull{}), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state.isBusy(), c.busy) << encodeJSON(c.state);
        EXPECT_EQ(c.state.isInstalled(), c.installed) << encodeJSON(c.state);
        EXPECT_EQ(roundTrip(c.state), c.state) << encodeJSON(c.state);
    }
    EXPECT_EQ(
        encodeJSON(ModelAssetState::downloading(progress)),
        R"({"downloading":{"_0":{"completedBytes":1048576,"completedFiles":0,"totalBytes":571000000,"totalFiles":12}}})");
    EXPECT_EQ(encodeJSON(ModelAssetState::warming(Date(757382400))),
              R"({"warming":{"startedAt":757382400}})");
    EXPECT_EQ(ModelAssetState::downloading(progress).progress(), progress);
    EXPECT_EQ(ModelAssetState::cold().progress(), std::nullopt);
    EXPECT_EQ(ModelAssetState::failed(E::DiskFull{}).error(), ModelStoreError(E::DiskFull{}));
    EXPECT_NE(ModelAssetState::warming(Date(1)), ModelAssetState::warming(Date(2)));

    EXPECT_EQ(decodeJSON<ModelAssetState>(R"({"absent":{},"extra":1})"), ModelAssetState::absent());
    EXPECT_TRUE(failsToDecode<ModelAssetState>(R"({})", K::typeMismatch));
    EXPECT_TRUE(failsToDecode<ModelAssetState>(R"({"absent":{},"cold":{}})", K::typeMismatch));
    EXPECT_TRUE(
        failsToDecode<ModelAssetState>(R"({"warm":{"_0":{"modelID":"m"}}})", K::keyNotFound));
}

TEST(ModelStoreEventsTest, Equality) {
    const UUID correlation = UUID::random();
    const InstallEvent began{"m", "r", correlation, InstallEvent::Kind::began(100, 2),
                             std::nullopt};
    auto other = began;
    other.kind = InstallEvent::Kind::began(100, 3);
    EXPECT_NE(began, other);
    EXPECT_EQ(began.kind.totalFiles(), 2);
    other = began;
    other.failureCause = loadCause;
    EXPECT_NE(began, other);
    EXPECT_EQ(InstallEvent::Kind::promoted("/m").installedPath(), "/m");
    EXPECT_EQ(InstallEvent::Kind::failed(E::Cancelled{}).error(), ModelStoreError(E::Cancelled{}));

    const WarmKey key{"m", "r", "/p", "b", "all"};
    EXPECT_EQ(WarmEvent::Kind::ready(key, 1.5, true).readyValue()->duration, 1.5);
    EXPECT_NE(WarmEvent::Kind::ready(key, 1.5, true), WarmEvent::Kind::ready(key, 1.5, false));
    EXPECT_NE(WarmEvent::Kind::skipped(WarmReason::alreadyWarm),
              WarmEvent::Kind::skipped(WarmReason::notInstalled));
    EXPECT_EQ(*WarmEvent::Kind::skipped(WarmReason::alreadyWarm).skippedReason(),
              WarmReason::alreadyWarm);
}

} // namespace
} // namespace vell
