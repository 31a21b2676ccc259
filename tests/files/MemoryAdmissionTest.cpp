// The memory check before an image is decoded: what a file will need by its
// header, against the memory available (given here through the environment).
#include "HostileFiles.h"
#include "PeakMemory.h"
#include "TempFolder.h"

#include "image/files/ImageFiles.h"
#include "image/files/MemoryAdmission.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class MemoryAdmission : public ::testing::Test {
  protected:
    void TearDown() override { ::unsetenv(kAvailableMemoryVariable); }
    CTempFolder m_folder;
};

TEST_F(MemoryAdmission, NeedsCountTheCopiesAndTheDecodersOwnMemory)
{
    using namespace hostile;
    ::setenv(kAvailableMemoryVariable, "1000000000", 1);
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::red);
    const std::string png = m_folder.Path("small.png");
    ASSERT_TRUE(small.save(QString::fromStdString(png)));
    const std::string gif = m_folder.Path("bomb.gif");
    WriteFileBytes(gif, TinyGif(16000, 16000));
    const std::string jpeg = m_folder.Path("bomb.jpg");
    WriteFileBytes(jpeg, ProgressiveJpegBomb(16000, 16000));
    // Found by the decoding fuzzer: the reader reports the frame (16000 x 21)
    // and decodes the whole screen (16000 x 16000).
    const std::string strip = m_folder.Path("strip.gif");
    std::string stripBytes = TinyGif(16000, 16000);
    stripBytes[26] = 21; // the frame's height
    stripBytes[27] = 0;
    WriteFileBytes(strip, stripBytes);
    const int64_t bomb = int64_t(16000) * 16000;
    const struct {
        std::string path;
        int copies;
        int64_t nNeeded;
    } cases[] = {
        // Decoded straight into our image: nothing beside it.
        {png, 5, 40 * 30 * 4 * 5},
        // giflib's frame goes straight into ours too.
        {gif, 1, bomb * 4},
        {strip, 1, bomb * 4},
        // The JPEG reader decodes into ours, beside its coefficients.
        {jpeg, 2, bomb * 4 * 2 + bomb * 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const CMemoryRoom room = CheckRoomToOpen(c.path, c.copies);
        EXPECT_EQ(room.nNeeded, c.nNeeded);
        EXPECT_EQ(room.nAvailable, 1000000000);
        EXPECT_EQ(room.Fits(), c.nNeeded <= 1000000000);
    }
    // No size beforehand, no file, no image: nothing to say before decoding.
    for (const std::string& path :
         {m_folder.Path("none.png"), std::string("/dev/null"), m_folder.Root().string()})
        EXPECT_TRUE(CheckRoomToOpen(path, 5).Fits()) << path;
}

TEST_F(MemoryAdmission, RefusingTheTinyBombsCostsNothing)
{
    using namespace hostile;
    ::setenv(kAvailableMemoryVariable, "1000000000", 1);
    const std::string gif = m_folder.Path("bomb.gif");
    WriteFileBytes(gif, TinyGif(16000, 16000));
    const std::string jpeg = m_folder.Path("bomb.jpg");
    WriteFileBytes(jpeg, ProgressiveJpegBomb(16000, 16000));
    for (const std::string& path : {gif, jpeg}) {
        const CPeakResult result =
            MeasurePeakInChild([&] { return CheckRoomToOpen(path, 1).Fits() ? 1 : 0; });
        EXPECT_EQ(result.nResult, 0) << path;
        EXPECT_GE(result.nPeakBytes, 0);
        EXPECT_LE(result.nPeakBytes, int64_t(64) << 20) << path;
    }
}

TEST_F(MemoryAdmission, TheSystemTellsWhatIsAvailable)
{
    ::unsetenv(kAvailableMemoryVariable);
    const std::optional<int64_t> available = AvailableMemoryBytes();
    ASSERT_TRUE(available) << "/proc/meminfo has MemAvailable";
    EXPECT_GT(*available, 0);
    // A figure that is no number of bytes is no figure.
    for (const char* figure : {"", "-5", "12 GB", "99999999999999999999"}) {
        ::setenv(kAvailableMemoryVariable, figure, 1);
        EXPECT_FALSE(AvailableMemoryBytes()) << figure;
        EXPECT_TRUE(CheckMemoryRoom(int64_t(1) << 60).Fits()) << figure;
    }
}

// A cgroup tree made of plain files: a mount table naming where each hierarchy
// is mounted (inside the test's folder), our cgroup file, and the limit and
// usage files of each level.
class CgroupFixture {
  public:
    explicit CgroupFixture(const CTempFolder& folder) : m_folder(folder) {}

    // A mount of a hierarchy: type "cgroup2", or "cgroup" with its super-options.
    std::string Mount(const std::string& name, const std::string& root, const std::string& type,
                      const std::string& superOptions)
    {
        const std::string point = m_folder.Path(name);
        std::filesystem::create_directories(point);
        std::string escaped;
        for (char c : point)
            escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
        ++m_nMounts;
        m_strMounts += std::to_string(30 + m_nMounts) + " 25 0:3" + std::to_string(m_nMounts) + " " + root +
                       " " + escaped + " rw,nosuid,nodev,noexec,relatime shared:9 - " + type + " cgroup " +
                       superOptions + "\n";
        return point;
    }
    void Limit(const std::string& folder, bool bVersion2, const std::string& limit, const std::string& usage)
    {
        std::filesystem::create_directories(folder);
        WriteFileBytes(folder + (bVersion2 ? "/memory.max" : "/memory.limit_in_bytes"), limit + "\n");
        WriteFileBytes(folder + (bVersion2 ? "/memory.current" : "/memory.usage_in_bytes"), usage + "\n");
    }
    std::optional<int64_t> Room(const std::string& cgroupLines) const
    {
        WriteFileBytes(m_folder.Path("mountinfo"), m_strMounts);
        WriteFileBytes(m_folder.Path("cgroup"), cgroupLines);
        return CgroupMemoryRoom(m_folder.Path("mountinfo"), m_folder.Path("cgroup"));
    }

  private:
    const CTempFolder& m_folder;
    std::string m_strMounts = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                              "25 22 0:21 / /proc rw shared:12 - proc proc rw\n";
    int m_nMounts = 0;
};

TEST_F(MemoryAdmission, EveryCgroupLimitAboveUsCounts)
{
    {
        // Version 1 alone, the memory controller mounted with another; the
        // tightest level wins, "no limit" (near 2^63) binds nothing.
        CTempFolder folder;
        CgroupFixture tree(folder);
        tree.Mount("v1/cpu", "/", "cgroup", "rw,cpu,cpuacct");
        const std::string memory = tree.Mount("v1/memory and more", "/", "cgroup", "rw,memory,hugetlb");
        tree.Limit(memory, false, "9223372036854771712", "5000000000");
        tree.Limit(memory + "/user", false, "3000000000", "1000000000");
        tree.Limit(memory + "/user/session", false, "9223372036854771712", "900000000");
        const std::string lines = "5:memory,hugetlb:/user/session\n2:cpu,cpuacct:/elsewhere\n0::/\n";
        EXPECT_EQ(tree.Room(lines), int64_t(2000000000));
        // A level outside its parent's accounting is not bound by the parent.
        WriteFileBytes(memory + "/user/session/memory.use_hierarchy", "0\n");
        EXPECT_EQ(tree.Room(lines), std::nullopt);
    }
    {
        // Both versions at once (hybrid): the smaller room of the two.
        CTempFolder folder;
        CgroupFixture tree(folder);
        const std::string unified = tree.Mount("unified", "/", "cgroup2", "rw,nsdelegate");
        const std::string memory = tree.Mount("memory", "/", "cgroup", "rw,memory");
        tree.Limit(unified + "/app", true, "max", "100");
        tree.Limit(unified + "/app/editor", true, "800000000", "300000000");
        tree.Limit(memory + "/app", false, "700000000", "100000000");
        const std::string lines = "0::/app/editor\n4:memory:/app\n";
        EXPECT_EQ(tree.Room(lines), int64_t(500000000));
        tree.Limit(memory + "/app", false, "700000000", "400000000");
        EXPECT_EQ(tree.Room(lines), int64_t(300000000));
        // Usage above the limit leaves no room at all.
        tree.Limit(memory + "/app", false, "700000000", "900000000");
        EXPECT_EQ(tree.Room(lines), int64_t(0));
    }
    {
        // A container's mount shows its own cgroup at the top: the path is
        // taken below the mount's root, and never above the mount point.
        CTempFolder folder;
        CgroupFixture tree(folder);
        const std::string memory = tree.Mount("memory", "/docker/abc", "cgroup", "rw,memory");
        tree.Limit(memory, false, "600000000", "200000000");
        tree.Limit(memory + "/job", false, "9223372036854771712", "100");
        tree.Limit(folder.Path("memory-above"), false, "1", "1"); // not under the mount: never read
        EXPECT_EQ(tree.Room("7:memory:/docker/abc/job\n"), int64_t(400000000));
        EXPECT_EQ(tree.Room("7:memory:/docker/abc\n"), int64_t(400000000));
        // A cgroup the mount does not show, or no memory line at all, tells nothing.
        EXPECT_EQ(tree.Room("7:memory:/docker/other\n"), std::nullopt);
        EXPECT_EQ(tree.Room("7:memory:/docker/abcdef\n"), std::nullopt);
        EXPECT_EQ(tree.Room("3:cpu:/docker/abc\n"), std::nullopt);
        EXPECT_EQ(tree.Room("garbage\n7:memory:relative\n"), std::nullopt);
    }
    {
        // Version 2 in an unusual place.
        CTempFolder folder;
        CgroupFixture tree(folder);
        const std::string unified = tree.Mount("somewhere/else", "/", "cgroup2", "rw");
        tree.Limit(unified, true, "max", "1");
        tree.Limit(unified + "/a", true, "1073741824", "73741824");
        tree.Limit(unified + "/a/b", true, "max", "5");
        EXPECT_EQ(tree.Room("0::/a/b\n"), int64_t(1000000000));
    }
}

} // namespace
