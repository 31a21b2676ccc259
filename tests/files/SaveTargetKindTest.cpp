// What a save does with targets that are not a plain file of one name: a
// device, a FIFO, a socket or a folder is refused and left as it was, also
// through symbolic links; a link to nothing creates the file it names; a file
// of two names is written in place; a path near PATH_MAX still saves.
#include "NoisyImage.h"
#include "TempFolder.h"

#include "image/files/FileFaults.h"
#include "image/files/ImageFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class SaveTargetKind : public ::testing::Test {
  protected:
    void SetUp() override
    {
        m_pImage = NoisyImage(19, 13, 7);
        const std::string reference = m_folder.Path("reference.png");
        ASSERT_EQ(Save(reference), ESaveError::None);
        m_strNewBytes = ReadFileBytes(reference);
        std::filesystem::remove(reference);
    }
    void TearDown() override { ClearFileFaults(); }

    ESaveError Save(const std::string& path) const { return SaveToFile(*m_pImage, path, "image/png", 80); }

    CTempFolder m_folder;
    std::unique_ptr<CImageBuffer> m_pImage;
    std::string m_strNewBytes;
};

struct CNodeInfo {
    mode_t nMode = 0;
    dev_t nDevice = 0;
    ino_t nInode = 0;
    bool operator==(const CNodeInfo&) const = default;
};

CNodeInfo NodeOf(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return CNodeInfo{};
    return CNodeInfo{info.st_mode, info.st_rdev, info.st_ino};
}

TEST_F(SaveTargetKind, WhatIsNoRegularFileIsRefusedAndKept)
{
    std::vector<std::string> kinds;
    const std::string fifo = m_folder.Path("fifo.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    kinds.push_back(fifo);
    const std::string folder = m_folder.Path("folder.png");
    std::filesystem::create_directory(folder);
    kinds.push_back(folder);
    const std::string socketPath = m_folder.Path("socket.png");
    const int nSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        if (::bind(nSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            kinds.push_back(socketPath);
    }
    // A node like /dev/null, made here: only root may.
    const std::string device = m_folder.Path("null.png");
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        kinds.push_back(device);
    else
        std::cout << "[ SKIPPED  ] the device node case needs root (mknod)\n";

    for (const std::string& target : kinds) {
        const std::string name = std::filesystem::path(target).filename().string();
        // Directly, through a link, and through a relative link to that link.
        const std::string link = m_folder.Path("link-" + name);
        const std::string chain = m_folder.Path("chain-" + name);
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(::symlink(("link-" + name).c_str(), chain.c_str()), 0);
        const CNodeInfo before = NodeOf(target);
        const CNodeInfo linkBefore = NodeOf(link);
        for (const std::string& path : {target, link, chain}) {
            EXPECT_EQ(Save(path), ESaveError::NotRegularFile) << path;
            EXPECT_STREQ(DescribeSaveError(ESaveError::NotRegularFile), "the target is not a regular file");
        }
        EXPECT_EQ(NodeOf(target), before) << name;
        EXPECT_EQ(NodeOf(link), linkBefore) << name;
        EXPECT_TRUE(std::filesystem::is_symlink(chain));
    }
    if (std::find(kinds.begin(), kinds.end(), device) != kinds.end()) {
        EXPECT_TRUE(S_ISCHR(NodeOf(device).nMode));
    }
    ::close(nSocket);
    // Nothing was made beside them.
    EXPECT_EQ(m_folder.Entries().size(), kinds.size() * 3);
}

TEST_F(SaveTargetKind, ALinkToNothingCreatesTheFileItNames)
{
    std::filesystem::create_directory(m_folder.Root() / "sub");
    const struct {
        const char* pszLink;
        std::string strPointsAt;
        const char* pszMade;
    } cases[] = {
        {"relative.png", "sub/made-relative.png", "sub/made-relative.png"},
        {"absolute.png", m_folder.Path("made-absolute.png"), "made-absolute.png"},
        {"chained.png", "relative-to-nothing.png", "sub/made-chained.png"},
    };
    ASSERT_EQ(::symlink("sub/made-chained.png", m_folder.Path("relative-to-nothing.png").c_str()), 0);
    for (const auto& c : cases) {
        const std::string link = m_folder.Path(c.pszLink);
        ASSERT_EQ(::symlink(c.strPointsAt.c_str(), link.c_str()), 0);
        ASSERT_EQ(Save(link), ESaveError::None) << c.pszLink;
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.pszLink;
        EXPECT_EQ(ReadFileBytes(m_folder.Path(c.pszMade)), m_strNewBytes) << c.pszLink;
    }
    // A link into a folder that does not exist fails and makes nothing.
    const std::string nowhere = m_folder.Path("nowhere.png");
    ASSERT_EQ(::symlink("no-such-folder/x.png", nowhere.c_str()), 0);
    EXPECT_EQ(Save(nowhere), ESaveError::CannotWrite);
    EXPECT_FALSE(std::filesystem::exists(m_folder.Root() / "no-such-folder"));
    // A loop of links is refused.
    ASSERT_EQ(::symlink("loop-b.png", m_folder.Path("loop-a.png").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a.png", m_folder.Path("loop-b.png").c_str()), 0);
    EXPECT_EQ(Save(m_folder.Path("loop-a.png")), ESaveError::CannotWrite);
    EXPECT_TRUE(std::filesystem::is_symlink(m_folder.Path("loop-a.png")));
}

TEST_F(SaveTargetKind, AFileOfTwoNamesShowsTheNewPictureUnderBoth)
{
    const std::string first = m_folder.Path("first.png");
    const std::string second = m_folder.Path("second.png");
    WriteFileBytes(first, "old picture");
    ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
    const ino_t nInode = NodeOf(first).nInode;
    for (const std::string& path : {first, second}) {
        ASSERT_EQ(Save(path), ESaveError::None);
        EXPECT_EQ(ReadFileBytes(first), m_strNewBytes);
        EXPECT_EQ(ReadFileBytes(second), m_strNewBytes);
        EXPECT_EQ(NodeOf(first).nInode, nInode);
        EXPECT_EQ(NodeOf(second).nInode, nInode);
    }
    // A shorter picture leaves no tail of the longer one.
    WriteFileBytes(first, std::string(m_strNewBytes.size() * 3, 'x'));
    ASSERT_EQ(Save(second), ESaveError::None);
    EXPECT_EQ(ReadFileBytes(first), m_strNewBytes);
    EXPECT_EQ(m_folder.Entries(), (std::vector<std::string>{"first.png", "second.png"}));
}

TEST_F(SaveTargetKind, APathJustWithinPathMaxSaves)
{
    // Folders nested until the target's path is PATH_MAX - 1 bytes long, the
    // longest a call accepts; a temporary name beside it would not fit.
    const std::string name = "a.png";
    std::string folder = m_folder.Root().string();
    const size_t nWanted = PATH_MAX - 1 - name.size() - 1;
    while (folder.size() < nWanted) {
        const size_t nPart = std::min<size_t>(200, nWanted - folder.size() - 1);
        if (nPart == 0) // one byte short: lengthen the last part instead
            break;
        folder += "/" + std::string(nPart, 'd');
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder.size();
    }
    if (folder.size() != nWanted) { // the last step was one byte short
        const std::string longer = folder + "d";
        ASSERT_EQ(::rename(folder.c_str(), longer.c_str()), 0);
        folder = longer;
    }
    const std::string target = folder + "/" + name;
    ASSERT_EQ(target.size(), size_t(PATH_MAX - 1));
    for (const bool bNamed : {false, true}) {
        if (bNamed)
            SetFileFault(EFileCall::OpenUnnamed, 1, EOPNOTSUPP);
        WriteFileBytes(target, "old");
        ASSERT_EQ(Save(target), ESaveError::None) << bNamed;
        EXPECT_EQ(ReadFileBytes(target), m_strNewBytes);
        ASSERT_EQ(::unlink(target.c_str()), 0);
        ASSERT_EQ(Save(target), ESaveError::None) << bNamed;
        EXPECT_EQ(ReadFileBytes(target), m_strNewBytes);
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            entries.push_back(entry.path().filename().string());
        EXPECT_EQ(entries, std::vector<std::string>{name});
        ClearFileFaults();
    }
    // A name longer than a folder may hold: a clean failure, nothing made.
    EXPECT_EQ(Save(folder + "/" + std::string(NAME_MAX + 1, 'n')), ESaveError::CannotWrite);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

} // namespace
