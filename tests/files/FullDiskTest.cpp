// Saves onto a real full file system: a small tmpfs mounted in a private mount
// namespace of a child process (needs root, as in CI; skipped otherwise). For
// each format the disk is made to fill up at the first byte, half-way and at
// the last page of the new file.
#include "ChildProcess.h"
#include "NoisyImage.h"
#include "TempFolder.h"

#include "image/files/ImageFiles.h"

#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace {

constexpr int64_t kPage = 4096;
const char* const kSkip = "SKIP: ";

int64_t FreeBytes(const std::string& folder)
{
    struct statvfs info {};
    ::statvfs(folder.c_str(), &info);
    return int64_t(info.f_bavail) * int64_t(info.f_frsize);
}

// Fills the file system at folder until only nLeft bytes (whole pages) are free.
bool FillUntil(const std::string& filler, const std::string& folder, int64_t nLeft)
{
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const std::string page(kPage, 'f');
    bool bOk = true;
    while (bOk && FreeBytes(folder) > nLeft)
        bOk = ::write(fd, page.data(), page.size()) == ssize_t(page.size());
    ::close(fd);
    return bOk && FreeBytes(folder) == nLeft;
}

// In the calling (child) process: a private mount namespace with a tmpfs of
// size nBytes at folder. Empty on success, else why not.
std::string MountSmallTmpfs(const std::string& folder, int64_t nBytes)
{
    if (::unshare(CLONE_NEWNS) != 0)
        return "no private mount namespace (unshare: " + std::string(strerror(errno)) + ")";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "cannot make the mounts private";
    const std::string options = "size=" + std::to_string(nBytes);
    if (::mount("none", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return "cannot mount a tmpfs (" + std::string(strerror(errno)) + ")";
    return std::string();
}

// The same with a 1 MiB tmpfs; false, the child's report saying why the test
// is skipped, when it cannot be mounted.
bool MountSmallDiskOrSkip(const std::string& folder, std::string& report)
{
    const std::string why = MountSmallTmpfs(folder, 1 << 20);
    if (!why.empty())
        report = kSkip + why;
    return why.empty();
}

TEST(FullDisk, ASaveThatDoesNotFitFailsAndKeepsThePreviousFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    CTempFolder folder;
    auto image = NoisyImage(211, 157, 9);
    // What each format writes, measured on the ordinary disk.
    std::vector<std::pair<std::string, std::string>> encoded;
    for (const char* extension : {"bmp", "jpg", "png", "gif", "tiff"}) {
        const std::string path = folder.Path(std::string("x.") + extension);
        ASSERT_EQ(SaveToFile(*image, path, MimeTypeForFileName(path), 80), ESaveError::None);
        encoded.push_back({extension, ReadFileBytes(path)});
        std::filesystem::remove(path);
    }
    const std::string disk = folder.Path("disk");
    std::filesystem::create_directory(disk);

    const CChildResult result = RunInChild([&](std::string& report) {
        if (!MountSmallDiskOrSkip(disk, report))
            return;
        const std::string previous(30000, 'p');
        for (const auto& [extension, bytes] : encoded) {
            const std::string target = disk + "/photo." + extension;
            const int64_t nSize = int64_t(bytes.size());
            const std::pair<const char*, int64_t> moments[] = {
                {"at the start", 0},
                {"half-way", nSize / 2 / kPage * kPage},
                {"at the last page", (nSize - 1) / kPage * kPage},
            };
            for (const auto& [pszWhere, nLeft] : moments) {
                const std::string what = std::string(extension) + " " + pszWhere + ": ";
                WriteFileBytes(target, previous);
                if (!FillUntil(disk + "/filler", disk, nLeft)) {
                    report += what + "cannot fill the disk\n";
                    continue;
                }
                const ESaveError eError = SaveToFile(*image, target, MimeTypeForFileName(target), 80);
                Check(report, eError == ESaveError::NoSpace,
                      what + "reported " + DescribeSaveError(eError) + " rather than no space");
                Check(report, ReadFileBytes(target) == previous, what + "the previous file changed");
                std::vector<std::string> names;
                for (const auto& entry : std::filesystem::directory_iterator(disk))
                    names.push_back(entry.path().filename().string());
                std::sort(names.begin(), names.end());
                Check(report, names == std::vector<std::string>{"filler", "photo." + extension},
                      what + "something was left behind");
                std::filesystem::remove(disk + "/filler");
            }
            // With room it is saved, byte for byte as on the ordinary disk.
            Check(report, SaveToFile(*image, target, MimeTypeForFileName(target), 80) == ESaveError::None,
                  std::string(extension) + ": not saved with room to spare");
            Check(report, ReadFileBytes(target) == bytes, std::string(extension) + ": saved differently");
            std::filesystem::remove(target);
        }
    });
    if (result.strReport.rfind(kSkip, 0) == 0)
        GTEST_SKIP() << result.strReport.substr(std::strlen(kSkip));
    EXPECT_TRUE(result.bExited && result.nExitCode == 0);
    EXPECT_EQ(result.strReport, "");
}

// A file written in place (its folder may not be written) on a full disk:
// the room is reserved before the old contents are touched, so it fails whole.
TEST(FullDisk, AFileWrittenInPlaceIsKeptWhenTheDiskIsFull)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const passwd* pNobody = ::getpwnam("nobody");
    if (!pNobody)
        GTEST_SKIP() << "no user nobody to drop to";
    const uid_t user = pNobody->pw_uid;
    const gid_t group = pNobody->pw_gid;
    CTempFolder folder;
    ::chmod(folder.Root().c_str(), 0755);
    auto image = NoisyImage(211, 157, 9); // about 100 kB as a BMP or a PNG
    const std::string disk = folder.Path("disk");
    std::filesystem::create_directory(disk);

    // BMP is written in one piece, PNG in several (the bands one after another).
    for (const std::string ext : {"bmp", "png"}) {
        SCOPED_TRACE(ext);
        const CChildResult result = RunInChild([&](std::string& report) {
            if (!MountSmallDiskOrSkip(disk, report))
                return;
            const std::string target = disk + "/photo." + ext;
            const std::string previous(30000, 'p');
            WriteFileBytes(target, previous);
            if (!FillUntil(disk + "/filler", disk, 8 * kPage) || ::chown(target.c_str(), user, group) != 0 ||
                ::chown(disk.c_str(), user, group) != 0 || ::chmod(disk.c_str(), 0555) != 0 ||
                ::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) {
                report = "cannot prepare the disk and become nobody";
                return;
            }
            const ESaveError eError = SaveToFile(*image, target, MimeTypeForFileName(target), 80);
            Check(report, eError == ESaveError::NoSpace,
                  std::string("reported ") + DescribeSaveError(eError) + " rather than no space");
            Check(report, ReadFileBytes(target) == previous, "the file changed");
        });
        if (result.strReport.rfind(kSkip, 0) == 0)
            GTEST_SKIP() << result.strReport.substr(std::strlen(kSkip));
        EXPECT_TRUE(result.bExited && result.nExitCode == 0);
        EXPECT_EQ(result.strReport, "");
    }
}

} // namespace
