// Saves that never finish: a child process saving a large image is killed at
// several moments. The previous file is then whole or wholly replaced, never
// cut short, and no temporary file is left: none ever had a name where the file
// system makes unnamed ones, and a named one goes with SIGINT, SIGTERM and SIGHUP.
#include "ChildProcess.h"
#include "NoisyImage.h"
#include "TempFolder.h"

#include "image/files/FileFaults.h"
#include "image/files/ImageFiles.h"
#include "image/files/TempFileCleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

bool UnnamedFilesWork(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

class SaveInterrupt : public ::testing::Test {
  protected:
    static constexpr size_t kWriteLimit = 1 << 16;

    void SetUp() override
    {
        m_pImage = NoisyImage(1500, 1000, 3); // 4.5 MB as a BMP
        m_strTarget = m_folder.Path("photo.bmp");
        ASSERT_EQ(SaveToFile(*m_pImage, m_strTarget, "image/bmp", 80), ESaveError::None);
        m_strNew = ReadFileBytes(m_strTarget);
        m_strOld = "the previous photo";
    }
    void TearDown() override { ClearFileFaults(); }

    // Saves in a child that stops at the nAt-th call of eCall; then sends nSignal.
    CChildResult SaveAndSignalAt(EFileCall eCall, int nAt, int nSignal, bool bNamed)
    {
        WriteFileBytes(m_strTarget, m_strOld);
        return RunInChild(
            [&](std::string&) {
                InstallTempFileCleanup();
                SetWriteLimit(kWriteLimit);
                SetFileFault(eCall, nAt, kFaultStop);
                if (bNamed)
                    AddFileFault(EFileCall::OpenUnnamed, 1, EOPNOTSUPP);
                SaveToFile(*m_pImage, m_strTarget, "image/bmp", 80);
            },
            [&](pid_t pid) {
                int nStatus = 0;
                ::waitpid(pid, &nStatus, WUNTRACED);
                ::kill(pid, nSignal);
                ::kill(pid, SIGCONT);
            });
    }

    // The target is the old file or the new one, never anything between.
    void ExpectWholeTarget() const
    {
        const std::string now = ReadFileBytes(m_strTarget);
        EXPECT_TRUE(now == m_strOld || now == m_strNew) << "a target of " << now.size() << " bytes";
    }

    CTempFolder m_folder;
    std::unique_ptr<CImageBuffer> m_pImage;
    std::string m_strTarget, m_strOld, m_strNew;
};

TEST_F(SaveInterrupt, KilledAtAnyMomentLeavesAWholeFileAndNothingElse)
{
    if (!UnnamedFilesWork(m_folder.Root().string()))
        GTEST_SKIP() << "the temporary folder has no unnamed files (O_TMPFILE); SIGTERM is tested instead";
    const int nWrites = int((m_strNew.size() + kWriteLimit - 1) / kWriteLimit);
    const std::pair<EFileCall, int> moments[] = {
        {EFileCall::OpenUnnamed, 1}, {EFileCall::Write, 1}, {EFileCall::Write, nWrites / 2},
        {EFileCall::Write, nWrites}, {EFileCall::Sync, 1},  {EFileCall::Link, 1},
    };
    for (const auto& [eCall, nAt] : moments) {
        SCOPED_TRACE(std::to_string(int(eCall)) + " " + std::to_string(nAt));
        const CChildResult result = SaveAndSignalAt(eCall, nAt, SIGKILL, false);
        EXPECT_EQ(result.nSignal, SIGKILL);
        EXPECT_EQ(ReadFileBytes(m_strTarget), m_strOld);
        EXPECT_EQ(m_folder.Entries(), std::vector<std::string>{"photo.bmp"});
    }
    // And at moments nobody chose, while the save runs at full speed.
    for (const int nMicroseconds : {0, 500, 2000, 8000, 20000, 60000, 150000}) {
        SCOPED_TRACE(nMicroseconds);
        WriteFileBytes(m_strTarget, m_strOld);
        RunInChild([&](std::string&) { SaveToFile(*m_pImage, m_strTarget, "image/bmp", 80); },
                   [&](pid_t pid) {
                       std::this_thread::sleep_for(std::chrono::microseconds(nMicroseconds));
                       ::kill(pid, SIGKILL);
                   });
        ExpectWholeTarget();
        // Between the link of the finished file to its name and the rename
        // over the target (two calls, no way to make them one) a kill leaves
        // that whole file beside the target, for a later save to clear away.
        std::vector<std::string> entries = m_folder.Entries();
        const auto left = std::find_if(entries.begin(), entries.end(), [](const std::string& name) {
            return name.rfind(".quorrel-", 0) == 0 && name.size() > 4 &&
                   name.compare(name.size() - 4, 4, ".tmp") == 0;
        });
        if (left != entries.end()) {
            EXPECT_EQ(ReadFileBytes(m_folder.Path(*left)), m_strNew) << "a temporary file not yet whole";
            std::filesystem::remove(m_folder.Path(*left));
            entries.erase(left);
        }
        EXPECT_EQ(entries, std::vector<std::string>{"photo.bmp"});
    }
}

TEST_F(SaveInterrupt, SignalsRemoveANamedTemporaryFile)
{
    const int nWrites = int((m_strNew.size() + kWriteLimit - 1) / kWriteLimit);
    for (const int nSignal : {SIGTERM, SIGINT, SIGHUP})
        for (const auto& [eCall, nAt] :
             {std::pair{EFileCall::Write, 1}, std::pair{EFileCall::Write, nWrites / 2},
              std::pair{EFileCall::Sync, 1}, std::pair{EFileCall::Rename, 1}}) {
            SCOPED_TRACE(std::to_string(nSignal) + " at " + std::to_string(int(eCall)) + " " +
                         std::to_string(nAt));
            const CChildResult result = SaveAndSignalAt(eCall, nAt, nSignal, true);
            EXPECT_EQ(result.nSignal, nSignal) << "ended by the signal's default action";
            EXPECT_EQ(ReadFileBytes(m_strTarget), m_strOld);
            EXPECT_EQ(m_folder.Entries(), std::vector<std::string>{"photo.bmp"});
        }
}

TEST_F(SaveInterrupt, ALaterSaveRemovesOldTemporaryFilesOfTheUser)
{
    auto age = [&](const std::string& name, int nHours) {
        const std::string path = m_folder.Path(name);
        WriteFileBytes(path, "left by a killed save");
        const timeval times[2] = {{::time(nullptr) - nHours * 3600, 0}, {::time(nullptr) - nHours * 3600, 0}};
        ::utimes(path.c_str(), times);
    };
    age(".quorrel-0123456789abcdef.tmp", 25); // stale: removed
    age(".quorrel-00000000000000ff.tmp", 23); // another save may still be writing it
    age(".quorrel-notours.tmp", 48);          // not a name we make
    age("quorrel-0123456789abcdef.tmp", 48);
    std::vector<std::string> expected = {".quorrel-00000000000000ff.tmp", ".quorrel-notours.tmp", "photo.bmp",
                                         "quorrel-0123456789abcdef.tmp"};
    if (::geteuid() == 0) {
        age(".quorrel-aaaaaaaaaaaaaaaa.tmp", 48); // someone else's: theirs to remove
        ASSERT_EQ(::chown(m_folder.Path(".quorrel-aaaaaaaaaaaaaaaa.tmp").c_str(), 65534, 65534), 0);
        expected.insert(expected.begin() + 1, ".quorrel-aaaaaaaaaaaaaaaa.tmp");
    }
    ASSERT_EQ(SaveToFile(*m_pImage, m_strTarget, "image/bmp", 80), ESaveError::None);
    EXPECT_EQ(m_folder.Entries(), expected);
}

} // namespace
