#include "VellAudio/Journal/MeetingJournalFiles.hpp"

#include "../Microphone/BackendFixture.hpp"
#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellCore/Diagnostics/VellError.hpp"

#include <cmath>
#include <fstream>
#include <limits>

namespace vell::testing {
namespace {

MeetingTranscriptionJob window(const SessionID& session, double start = 10, double duration = 2,
                               double rate = 48000) {
    MeetingTranscriptionJob job;
    job.track = MeetingAudioTrackKind::microphone;
    job.audio.id = ArtifactID::random();
    job.audio.sessionID = session;
    job.audio.startedAt = Date(start);
    job.audio.duration = duration;
    job.audio.sampleRate = rate;
    job.audio.channelCount = 1;
    job.audio.fileURL = URL::fileURL("/anywhere/" + MeetingJournalFiles::filename(job));
    return job;
}

std::string failureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const VellError& error) {
        return error.detail();
    }
    return "";
}

class MeetingJournalFilesTest : public BackendFixture {
protected:
    SessionID session = SessionID::random();
};

TEST_F(MeetingJournalFilesTest, AStoredReferenceOnlyEverNamesItsOwnFileInTheFolder) {
    const auto job = window(session);
    const std::string name = MeetingJournalFiles::filename(job);
    EXPECT_EQ(name, "microphone-" + job.audio.id.rawValue.description() + ".caf");
    std::string upper = "microphone-" + job.audio.id.rawValue.uuidString() + ".caf";
    struct Case {
        std::string reference;
        bool accepted;
    };
    for (const Case& c :
         {Case{name, true}, Case{URL::fileURL("/elsewhere/old/" + name).absoluteString(), true},
          Case{upper, false}, Case{"sub/" + name, false}, Case{"../" + name, false},
          Case{"https://example.com/" + name, false},
          Case{URL::fileURL("/elsewhere/other.caf").absoluteString(), false}}) {
        const StoredWindowRecord record{job, c.reference};
        const std::string failure =
            failureOf([&] { (void)MeetingJournalFiles::resolved(record, folder.path()); });
        if (c.accepted) {
            EXPECT_EQ(failure, "") << c.reference;
            EXPECT_EQ(MeetingJournalFiles::resolved(record, folder.path()).audio.fileURL.path(),
                      (folder.path() / name).string());
        } else {
            EXPECT_EQ(failure, "Invalid audio journal window path.") << c.reference;
        }
    }
    // Encoding writes the bare name, and decoding keeps it as the reference.
    const auto decoded =
        MeetingJournalFiles::decodeWindowRecord(MeetingJournalFiles::encodeWindowRecord(job));
    EXPECT_EQ(decoded.fileReference, name);
    EXPECT_EQ(MeetingJournalFiles::resolved(decoded, folder.path()).audio.id, job.audio.id);
}

TEST_F(MeetingJournalFilesTest, ALinkLeadingOutOfTheFolderIsRejected) {
    TemporaryFolder outside;
    const auto job = window(session);
    const std::string name = MeetingJournalFiles::filename(job);
    std::ofstream(outside.path() / "secret.caf") << "caff";
    fs::create_symlink(outside.path() / "secret.caf", folder.path() / name);
    EXPECT_EQ(failureOf([&] {
                  (void)MeetingJournalFiles::resolved({job, name}, folder.path());
              }),
              "Audio journal file is outside its directory.");
    EXPECT_EQ(failureOf([&] {
                  MeetingJournalFiles::requireContained(folder.path() / ".." / "x.caf",
                                                        folder.path());
              }),
              "Audio journal file is outside its directory.");
    // The folder itself may be reached through a link.
    fs::create_directory_symlink(folder.path(), outside.path() / "via-link");
    EXPECT_NO_THROW(MeetingJournalFiles::requireContained(outside.path() / "via-link" / "a.caf",
                                                          outside.path() / "via-link"));
}

TEST_F(MeetingJournalFilesTest, TimingsMustBeSamplePositions) {
    struct Case {
        const char* name;
        double start, duration, rate;
        const char* failure;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {Case{"zero duration", 10, 0, 48000, ""},
                          Case{"zero rate", 10, 1, 0, "Invalid audio journal timing."},
                          Case{"negative duration", 10, -1, 48000, "Invalid audio journal timing."},
                          Case{"infinite start", inf, 1, 48000, "Invalid audio journal timing."},
                          Case{"beyond 2^63 samples", 10, 1e15, 1e5,
                               "Audio journal timing exceeds its sample range."}}) {
        auto job = window(session, c.start, c.duration, c.rate);
        EXPECT_EQ(failureOf([&] {
                      (void)MeetingJournalFiles::resolvedUnique(
                          std::vector<MeetingTranscriptionJob>{job}, session, folder.path());
                  }),
                  c.failure)
            << c.name;
    }
    // Windows years apart still fit.
    std::vector<MeetingTranscriptionJob> apart = {window(session, 0), window(session, 3e8)};
    EXPECT_EQ(MeetingJournalFiles::resolvedUnique(apart, session, folder.path()).size(), 2u);
}

TEST_F(MeetingJournalFilesTest, DuplicatesForeignAndConflictingRecords) {
    const auto job = window(session);
    auto conflicting = job;
    conflicting.audio.duration = 1.5;
    auto foreign = job;
    foreign.audio.sessionID = SessionID::random();
    using Jobs = std::vector<MeetingTranscriptionJob>;
    EXPECT_EQ(MeetingJournalFiles::resolvedUnique(Jobs{job, job}, session, folder.path()).size(),
              1u);
    EXPECT_EQ(
        failureOf([&] {
            MeetingJournalFiles::resolvedUnique(Jobs{job, conflicting}, session, folder.path());
        }),
        "Audio journal window has conflicting records.");
    EXPECT_EQ(failureOf([&] {
                  MeetingJournalFiles::resolvedUnique(Jobs{job, foreign}, session, folder.path());
              }),
              "Audio journal window belongs to another session.");
}

TEST_F(MeetingJournalFilesTest, OnlyMissingOrDamagedAudioMaySkipped) {
    std::ofstream(folder.path() / "empty.caf").close();
    {
        auto writer =
            files.createWriter(folder.path() / "wave.caf", {platform::AudioContainer::wav, 16000, 1,
                                                            platform::AudioSampleType::int16});
        writer->write(std::vector<float>(10, 0.1f));
        writer->close();
    }
    for (const char* name : {"empty.caf", "wave.caf", "missing.caf"}) {
        try {
            (void)MeetingJournalFiles::openAudio(folder.path() / name, files);
            ADD_FAILURE() << name;
        } catch (...) {
            EXPECT_TRUE(MeetingJournalFiles::canSkipAudio(std::current_exception())) << name;
        }
    }
    auto permission = std::make_exception_ptr(std::system_error(EACCES, std::generic_category()));
    EXPECT_FALSE(MeetingJournalFiles::canSkipAudio(permission));
    // A permission failure beneath a damaged-file error still may not be skipped.
    std::exception_ptr nested;
    try {
        try {
            throw std::system_error(EPERM, std::generic_category());
        } catch (...) {
            std::throw_with_nested(JournalFileError(JournalFileError::Code::fileReadCorruptFile));
        }
    } catch (...) {
        nested = std::current_exception();
    }
    EXPECT_FALSE(MeetingJournalFiles::canSkipAudio(nested));
    EXPECT_FALSE(
        MeetingJournalFiles::canSkipAudio(std::make_exception_ptr(std::runtime_error("?"))));
}

TEST_F(MeetingJournalFilesTest, FramePositionsAndOutputSpace) {
    using R = MeetingJournalFiles::Rounding;
    EXPECT_EQ(MeetingJournalFiles::framePosition(2.5, R::toNearestOrAwayFromZero), 3);
    EXPECT_EQ(MeetingJournalFiles::framePosition(2.5, R::toNearestOrEven), 2);
    EXPECT_EQ(MeetingJournalFiles::framePosition(2.1, R::up), 3);
    EXPECT_EQ(MeetingJournalFiles::framePosition(2.9, R::towardZero), 2);
    EXPECT_EQ(MeetingJournalFiles::framePosition(-0.0, R::towardZero), 0);
    for (double bad : {-1.0, std::nan(""), 0x1p63}) {
        EXPECT_EQ(failureOf([&] { MeetingJournalFiles::framePosition(bad, R::towardZero); }),
                  "Audio journal timing exceeds its sample range.");
    }
    EXPECT_NO_THROW(MeetingJournalFiles::requireOutputSpace(0, folder.path()));
    for (std::int64_t impossible : {std::int64_t{-1}, std::int64_t{1} << 62}) {
        EXPECT_THROW(MeetingJournalFiles::requireOutputSpace(impossible, folder.path()),
                     JournalFileError);
    }
    EXPECT_THROW(MeetingJournalFiles::requireOutputSpace(std::int64_t{1} << 61, folder.path()),
                 JournalFileError); // no disk holds 4 EiB
}

} // namespace
} // namespace vell::testing
