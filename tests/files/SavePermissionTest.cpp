// Saving as an ordinary user: files the user may not write are refused and
// stay as they were; a writable file in a folder that may not be written is
// written in place; a replaced file keeps its mode, and as root its owner.
// Run as root, the checks run in a child that has become `nobody`.
#include "ChildProcess.h"
#include "NoisyImage.h"
#include "TempFolder.h"

#include "image/files/ImageFiles.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

namespace {

// The struct starts zeroed and a failed stat leaves it so. The mode then reads 0, which matches
// none of the modes expected below.
struct stat StatOf(const std::string& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info;
}

// SetUp picks the user the checks run as, Folder and File make things for that user with an exact
// mode, and AsUser runs the checks; the parent process can then look at owners and modes itself.
// The root folder is opened to 0755 because mkdtemp makes it 0700, and nobody could not pass
// through it to the files inside.
class SavePermission : public ::testing::Test {
  protected:
    void SetUp() override
    {
        m_bRoot = ::geteuid() == 0;
        if (m_bRoot) {
            const passwd* pNobody = ::getpwnam("nobody");
            if (!pNobody)
                GTEST_SKIP() << "running as root, and there is no user nobody to drop to";
            // The ids are copied at once, since getpwnam returns a record that a later lookup may
            // overwrite.
            m_user = pNobody->pw_uid;
            m_group = pNobody->pw_gid;
        } else {
            m_user = ::geteuid();
            m_group = ::getegid();
        }
        ::chmod(m_folder.Root().c_str(), 0755);
        m_pImage = NoisyImage(23, 17, 5);
        // A save by the parent gives the bytes that every successful save below must produce. It
        // is removed again, so the tests start with an empty folder.
        const std::string reference = m_folder.Path("reference.png");
        ASSERT_EQ(SaveToFile(*m_pImage, reference, "image/png", 80), ESaveError::None);
        m_strNewBytes = ReadFileBytes(reference);
        std::filesystem::remove(reference);
    }

    // A folder (mode given) owned by the user the checks run as.
    std::string Folder(const std::string& name, mode_t mode, bool bMine = true)
    {
        // The mode is set by chmod after creation because the umask would take bits from it. With
        // bMine false the folder stays with the user running the test, which is root in the tests
        // that ask for it.
        const std::string path = m_folder.Path(name);
        std::filesystem::create_directory(path);
        if (bMine) {
            EXPECT_EQ(::chown(path.c_str(), m_user, m_group), 0);
        }
        ::chmod(path.c_str(), mode);
        return path;
    }

    // The path is part of the contents, so files differ from one another. The mode comes last: an
    // ordinary user could not write the contents once the file is 0444. On an existing file this
    // rewrites the contents and sets the owner and mode anew.
    std::string File(const std::string& path, mode_t mode, bool bMine = true)
    {
        WriteFileBytes(path, "previous contents of " + path);
        if (bMine) {
            EXPECT_EQ(::chown(path.c_str(), m_user, m_group), 0);
        }
        ::chmod(path.c_str(), mode);
        return path;
    }

    // Runs the checks as the ordinary user: in a child that becomes nobody when we are root.
    void AsUser(const std::function<void(std::string&)>& checks)
    {
        const CChildResult result = RunInChild([&](std::string& report) {
            // The order matters: after setuid the process may no longer change its groups. Root's
            // supplementary groups go first, as they could still grant access that nobody lacks.
            if (m_bRoot &&
                (::setgroups(0, nullptr) != 0 || ::setgid(m_group) != 0 || ::setuid(m_user) != 0)) {
                report = "cannot become nobody";
                return;
            }
            checks(report);
        });
        // Failures inside the child come back as text in the report. The exit code is checked as
        // well, because a child that died early could leave the report empty.
        EXPECT_TRUE(result.bExited && result.nExitCode == 0);
        EXPECT_EQ(result.strReport, "");
    }

    // Sorted because directory_iterator gives no fixed order, while the tests compare whole lists.
    static std::vector<std::string> Entries(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Same image, type and quality as the reference save in SetUp; with other values the bytes
    // would not match m_strNewBytes.
    ESaveError Save(const std::string& path) const { return SaveToFile(*m_pImage, path, "image/png", 80); }

    CTempFolder m_folder;
    bool m_bRoot = false;
    uid_t m_user = 0;
    gid_t m_group = 0;
    std::unique_ptr<CImageBuffer> m_pImage;
    std::string m_strNewBytes;
};

// The user owns the 0755 folder, so the system would let them rename a new file over ro.png. The
// refusal has to come from the file's own 0444 mode.
TEST_F(SavePermission, AReadOnlyFileIsRefusedAndKept)
{
    const std::string open = Folder("open", 0755);
    const std::string readOnly = File(open + "/ro.png", 0444);
    const std::string before = ReadFileBytes(readOnly);
    AsUser([&](std::string& report) {
        Check(report, Save(readOnly) == ESaveError::ReadOnly, "0444 file not refused as read-only");
        Check(report, ReadFileBytes(readOnly) == before, "0444 file changed");
        Check(report, Entries(open) == std::vector<std::string>{"ro.png"}, "something left beside ro.png");
    });
    // The mask drops the file type bits: a regular file's 0100444 becomes 0444.
    EXPECT_EQ(StatOf(readOnly).st_mode & 07777, 0444u);
}

TEST_F(SavePermission, AnotherUsersFileInASharedFolderIsRefused)
{
    if (!m_bRoot)
        GTEST_SKIP() << "needs root to make a file of another user";
    // In the 0777 folder anyone may rename over the file; in the 01777 one the sticky bit forbids
    // it to all but the owners and root. The answer must be the same in both.
    for (const mode_t folderMode : {mode_t(0777), mode_t(01777)}) {
        SCOPED_TRACE(folderMode);
        // The mode is printed in decimal, giving shared511 and shared1023, so each round has its
        // own folder.
        const std::string shared = Folder("shared" + std::to_string(folderMode), folderMode, false);
        const std::string theirs = File(shared + "/theirs.png", 0644, false);
        const std::string before = ReadFileBytes(theirs);
        AsUser([&](std::string& report) {
            Check(report, Save(theirs) == ESaveError::ReadOnly, "another user's file not refused");
            Check(report, ReadFileBytes(theirs) == before, "another user's file changed");
            Check(report, Entries(shared) == std::vector<std::string>{"theirs.png"}, "something left behind");
        });
        EXPECT_EQ(StatOf(theirs).st_uid, 0u);
    }
}

TEST_F(SavePermission, AWritableFileInALockedFolderIsWrittenInPlace)
{
    // The folder begins as 0755 so that w.png can be made in it, and is locked only afterwards.
    const std::string locked = Folder("locked", 0755);
    const std::string writable = File(locked + "/w.png", 0640);
    ::chmod(locked.c_str(), 0555);
    AsUser([&](std::string& report) {
        Check(report, Save(writable) == ESaveError::None, "writable file in a 0555 folder not saved");
        Check(report, ReadFileBytes(writable) == m_strNewBytes, "its contents are not the new file");
        Check(report, (StatOf(writable).st_mode & 07777) == 0640, "its mode changed");
        // A new file needs an entry in the folder, so there is nothing to write in place.
        Check(report, Save(locked + "/new.png") == ESaveError::PermissionDenied,
              "a new file in a 0555 folder not refused for want of permission");
        Check(report, Entries(locked) == std::vector<std::string>{"w.png"}, "something left behind");
    });
    ::chmod(locked.c_str(), 0755); // so that the folder can be removed
}

// Mode 0666 lets everyone write the contents, but the sticky bit keeps nobody from renaming over
// root's file. Writing in place is the way left.
TEST_F(SavePermission, AnotherUsersWritableFileInAStickyFolderIsWrittenInPlace)
{
    if (!m_bRoot)
        GTEST_SKIP() << "needs root to make a file of another user";
    const std::string sticky = Folder("sticky", 01777, false);
    const std::string theirs = File(sticky + "/shared.png", 0666, false);
    AsUser([&](std::string& report) {
        Check(report, Save(theirs) == ESaveError::None, "a file everyone may write not saved");
        Check(report, ReadFileBytes(theirs) == m_strNewBytes, "its contents are not the new file");
        Check(report, Entries(sticky) == std::vector<std::string>{"shared.png"}, "something left behind");
    });
    // A replacement made by the child would belong to nobody, so owner 0 shows that the file
    // itself was written.
    EXPECT_EQ(StatOf(theirs).st_uid, 0u) << "still the owner's";
    EXPECT_EQ(StatOf(theirs).st_mode & 07777, 0666u);
}

TEST_F(SavePermission, ReplacingKeepsModeAndAsRootOwnerAndGroup)
{
    const std::string open = Folder("open", 0755);
    // 0604 is a mode that the usual umasks do not give a new file, so it survives only if the save
    // carries it over.
    const std::string kept = File(open + "/kept.png", 0604);
    AsUser([&](std::string& report) {
        Check(report, Save(kept) == ESaveError::None, "own 0604 file not saved");
        Check(report, ReadFileBytes(kept) == m_strNewBytes, "its contents are not the new file");
        Check(report, (StatOf(kept).st_mode & 07777) == 0604, "its mode changed");
        Check(report, Entries(open) == std::vector<std::string>{"kept.png"}, "something left behind");
    });
    if (!m_bRoot)
        return;
    // Root replacing nobody's file gives it back to nobody.
    File(kept, 0620);
    // This save runs in the test process, still root, so a new file would belong to root unless
    // the owner is set back.
    ASSERT_EQ(Save(kept), ESaveError::None);
    EXPECT_EQ(ReadFileBytes(kept), m_strNewBytes);
    EXPECT_EQ(StatOf(kept).st_uid, m_user);
    EXPECT_EQ(StatOf(kept).st_gid, m_group);
    EXPECT_EQ(StatOf(kept).st_mode & 07777, 0620u);
}

} // namespace
