// Saves that fail part-way, made to fail through the file layer's fault seam:
// every format, failing at the first, a middle and the last write, through
// both kinds of temporary file. The previous file must stay byte for byte and
// nothing may be left beside it.
#include "NoisyImage.h"
#include "TempFolder.h"

#include "image/RowPool.h"
#include "image/files/FileFaults.h"
#include "image/files/ImageFiles.h"
#include "image/files/MemorySink.h"
#include "image/files/PngEncoder.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

const char* const kExtensions[] = {"bmp", "jpg", "png", "gif", "tiff"};

ESaveError Save(const CImageBuffer& image, const std::string& path)
{
    return SaveToFile(image, path, MimeTypeForFileName(path), 80);
}

class SaveFault : public ::testing::Test {
  protected:
    // Each write(2) passes at most this many bytes, so that a small file takes
    // many writes (and the loop over short writes is exercised).
    static constexpr size_t kWriteLimit = 997;

    void SetUp() override { m_pImage = NoisyImage(61, 47, 11); }
    void TearDown() override { ClearFileFaults(); }

    // What a save of the image as extension writes, and in how many writes.
    std::pair<std::string, int> CleanSave(const std::string& extension)
    {
        const std::string path = m_folder.Path("clean." + extension);
        ClearFileFaults();
        SetWriteLimit(kWriteLimit);
        EXPECT_EQ(Save(*m_pImage, path), ESaveError::None);
        const int nWrites = FileCallCount(EFileCall::Write);
        std::string bytes = ReadFileBytes(path);
        std::filesystem::remove(path);
        return {bytes, nWrites};
    }

    void ExpectOnly(const std::vector<std::string>& names) const { EXPECT_EQ(m_folder.Entries(), names); }

    CTempFolder m_folder;
    std::unique_ptr<CImageBuffer> m_pImage;
};

TEST_F(SaveFault, AFailedWriteKeepsThePreviousFileAndLeavesNothing)
{
    struct CCase {
        const char* pszWhere;
        int nErrno;
        ESaveError eExpected;
    };
    for (const char* extension : kExtensions) {
        const auto [expected, nWrites] = CleanSave(extension);
        ASSERT_GE(nWrites, 3) << extension;
        const std::string path = m_folder.Path(std::string("photo.") + extension);
        const std::string previous = std::string("the previous ") + extension + " file";
        WriteFileBytes(path, previous);
        for (const bool bUnnamed : {true, false})
            for (const int nAt : {1, nWrites / 2 + 1, nWrites})
                for (const auto& [nErrno, eExpected] :
                     {std::pair{ENOSPC, ESaveError::NoSpace}, std::pair{EDQUOT, ESaveError::NoSpace},
                      std::pair{EIO, ESaveError::CannotWrite}, std::pair{EFBIG, ESaveError::CannotWrite}}) {
                    SCOPED_TRACE(std::string(extension) + (bUnnamed ? " unnamed" : " named") + " write " +
                                 std::to_string(nAt) + " of " + std::to_string(nWrites) + " errno " +
                                 std::to_string(nErrno));
                    SetFileFault(EFileCall::Write, nAt, nErrno);
                    if (!bUnnamed)
                        AddFileFault(EFileCall::OpenUnnamed, 1, EOPNOTSUPP);
                    EXPECT_EQ(Save(*m_pImage, path), eExpected);
                    EXPECT_EQ(ReadFileBytes(path), previous);
                    ExpectOnly({std::string("photo.") + extension});
                }
        // Interrupted and short writes are carried on, not failures.
        SetFileFault(EFileCall::Write, nWrites / 2, EINTR);
        EXPECT_EQ(Save(*m_pImage, path), ESaveError::None) << extension;
        EXPECT_EQ(ReadFileBytes(path), expected) << extension;
        ExpectOnly({std::string("photo.") + extension});
        std::filesystem::remove(path);
    }
}

// A PNG of several bands goes to the temporary file band by band while the
// later bands are still deflated on other threads: the file is the encoder's
// bytes whatever the thread count, and a write failing anywhere on the way
// (first, while bands are still to come, last) fails the save and keeps the
// previous file, through both kinds of temporary file.
TEST_F(SaveFault, APngWrittenWhileItIsEncodedFailsWholeOrNotAtAll)
{
    struct CPoolReset {
        ~CPoolReset() { CRowPool::SetThreadCount(0); }
    } reset;
    // 3064 bytes a row, 342 rows a band: four bands.
    const auto image = NoisyImage(1021, 1200, 12);
    CMemorySink sink;
    ASSERT_EQ(EncodePng(*image, sink), ESaveError::None);
    const std::string encoded(sink.Bytes().constData(), size_t(sink.Bytes().size()));
    const std::string path = m_folder.Path("photo.png");
    int nWrites = 0;
    for (const int32_t nThreads : {1, 4}) {
        CRowPool::SetThreadCount(nThreads);
        ClearFileFaults();
        SetWriteLimit(size_t(64) << 10);
        ASSERT_EQ(Save(*image, path), ESaveError::None) << nThreads << " thread(s)";
        nWrites = FileCallCount(EFileCall::Write);
        EXPECT_TRUE(ReadFileBytes(path) == encoded) << nThreads << " thread(s)";
    }
    ASSERT_GE(nWrites, 20);
    const std::string previous = "the previous png file";
    for (const bool bUnnamed : {true, false})
        for (const int nAt : {1, 2, nWrites / 4, nWrites / 2, nWrites - 1, nWrites})
            for (const auto& [nErrno, eExpected] :
                 {std::pair{ENOSPC, ESaveError::NoSpace}, std::pair{EIO, ESaveError::CannotWrite}}) {
                SCOPED_TRACE(std::string(bUnnamed ? "unnamed" : "named") + " write " + std::to_string(nAt) +
                             " of " + std::to_string(nWrites) + " errno " + std::to_string(nErrno));
                WriteFileBytes(path, previous);
                ClearFileFaults();
                SetWriteLimit(size_t(64) << 10);
                SetFileFault(EFileCall::Write, nAt, nErrno);
                if (!bUnnamed)
                    AddFileFault(EFileCall::OpenUnnamed, 1, EOPNOTSUPP);
                EXPECT_EQ(Save(*image, path), eExpected);
                EXPECT_EQ(ReadFileBytes(path), previous);
                ExpectOnly({"photo.png"});
                // Nothing was written after the failure.
                EXPECT_EQ(FileCallCount(EFileCall::Write), nAt);
            }
}

// The steps after the writes fail as well: the sync to the disk, naming the
// unnamed file, the rename; and making the temporary file at all.
TEST_F(SaveFault, FailuresAroundTheWritesKeepThePreviousFile)
{
    const std::string path = m_folder.Path("photo.tiff");
    const std::string previous = "the previous tiff file";
    struct CCase {
        EFileCall eCall;
        int nErrno;
        bool bNamed;
        ESaveError eExpected;
    };
    const CCase cases[] = {
        {EFileCall::Sync, EIO, false, ESaveError::CannotWrite},
        {EFileCall::Sync, ENOSPC, true, ESaveError::NoSpace},
        {EFileCall::Link, ENOSPC, false, ESaveError::NoSpace},
        {EFileCall::Rename, EIO, false, ESaveError::CannotWrite},
        {EFileCall::Rename, EXDEV, true, ESaveError::CannotWrite},
        {EFileCall::OpenUnnamed, ENOSPC, false, ESaveError::NoSpace},
        {EFileCall::OpenUnnamed, EROFS, false, ESaveError::ReadOnlyFileSystem},
        {EFileCall::OpenNamed, EDQUOT, true, ESaveError::NoSpace},
        {EFileCall::Access, EROFS, false, ESaveError::ReadOnlyFileSystem},
        {EFileCall::Access, EACCES, false, ESaveError::ReadOnly},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.eCall)) + " errno " + std::to_string(c.nErrno) +
                     (c.bNamed ? " named" : ""));
        WriteFileBytes(path, previous);
        SetFileFault(c.eCall, 1, c.nErrno);
        if (c.bNamed)
            AddFileFault(EFileCall::OpenUnnamed, 1, EOPNOTSUPP);
        EXPECT_EQ(Save(*m_pImage, path), c.eExpected);
        EXPECT_EQ(ReadFileBytes(path), previous);
        ExpectOnly({"photo.tiff"});
    }
}

// Where the file system has no unnamed files, or they cannot be named (no
// /proc), a named temporary file does the same work.
TEST_F(SaveFault, WithoutUnnamedFilesANamedOneDoesTheSame)
{
    for (const char* extension : kExtensions) {
        const std::string expected = CleanSave(extension).first;
        const std::string path = m_folder.Path(std::string("photo.") + extension);
        for (const EFileCall eCall : {EFileCall::OpenUnnamed, EFileCall::Link}) {
            WriteFileBytes(path, "previous");
            SetFileFault(eCall, 1, eCall == EFileCall::Link ? EPERM : EOPNOTSUPP);
            EXPECT_EQ(Save(*m_pImage, path), ESaveError::None) << extension;
            EXPECT_EQ(FileCallCount(EFileCall::OpenNamed), 1) << extension;
            EXPECT_EQ(ReadFileBytes(path), expected) << extension;
            ExpectOnly({std::string("photo.") + extension});
        }
        std::filesystem::remove(path);
    }
}

} // namespace
