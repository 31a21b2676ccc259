#include "image/ImageBuffer.h"
#include "image/MappingRelease.h"
#include "image/PagesAhead.h"
#include "image/PixelMemory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Whether the page at address is mapped in this process.
bool IsMapped(const void* address)
{
#if defined(__linux__)
    unsigned char resident = 0;
    void* page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) / 4096 * 4096);
    return mincore(page, 1, &resident) == 0 || errno != ENOMEM;
#else
    (void)address;
    return false;
#endif
}

// Whether large images live in mappings of their own here (not under
// AddressSanitizer, which needs the heap).
bool MapsLargeImages()
{
    const auto probe = CImageBuffer::CreateShareableImage(1024, 1024);
    return probe && probe->IsShareable();
}

// Drops a large written block and a large shared image with its copies,
// waits, and tells whether every page of them is unmapped again.
bool DroppedBlocksAreUnmapped()
{
    PixelMemoryPtr block = AllocateZeroedPixelMemory(size_t(40) << 20);
    if (!block)
        return false;
    std::memset(block.get(), 0x5A, size_t(40) << 20);
    const uint8_t* blockAddress = block.get();
    auto image = CImageBuffer::CreateShareableImage(3000, 2000);
    if (!image)
        return false;
    image->Fill(0x102030);
    auto copies = CImageBuffer::CreateSharingCopies(*image, 2);
    if (copies.size() != 2)
        return false;
    const uint8_t* addresses[] = {blockAddress, image->GetBits(), copies[0]->GetBits(), copies[1]->GetBits()};
    for (const uint8_t* address : addresses) {
        if (!IsMapped(address))
            return false;
    }
    block.reset();
    image.reset();
    copies.clear();
    WaitForReleasedMappings();
    for (const uint8_t* address : addresses) {
        if (IsMapped(address))
            return false;
    }
    return true;
}

} // namespace

// Large blocks are given back on a thread of their own; once that is waited
// for, nothing of them is mapped, and the in-memory files are counted out.
TEST(PixelRelease, DroppedLargeBlocksAreUnmappedOnceWaitedFor)
{
    if (!MapsLargeImages())
        GTEST_SKIP() << "large images come from the heap in this build";
    const size_t filesBefore = GetInMemoryFileBytes();
    EXPECT_TRUE(DroppedBlocksAreUnmapped());
    EXPECT_EQ(GetInMemoryFileBytes(), filesBefore);
}

// A forked child has no releasing thread: it gives its blocks back itself,
// and waiting does not hang.
TEST(PixelRelease, AForkedChildGivesBlocksBackItself)
{
#if defined(__linux__)
    if (!MapsLargeImages())
        GTEST_SKIP() << "large images come from the heap in this build";
    // The parent's releasing thread is running before the fork.
    EXPECT_TRUE(DroppedBlocksAreUnmapped());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20); // a hang ends the child, and the test with it
        _exit(DroppedBlocksAreUnmapped() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child did not finish";
    EXPECT_EQ(WEXITSTATUS(status), 0);
#else
    GTEST_SKIP() << "no fork here";
#endif
}

// Pages made ready ahead of a writer change not a byte, whichever of the two
// reaches a page first, and the image can be shared afterwards.
TEST(PixelRelease, PagesAheadOfAWriterKeepEveryByte)
{
    for (auto [w, h] : {std::pair{4000, 3000}, std::pair{900, 700}, std::pair{20, 10}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        auto image = CImageBuffer::CreateShareableImage(w, h);
        ASSERT_TRUE(image);
        const size_t bytes = image->GetByteCount();
        uint8_t* bits = image->GetBits();
        {
            CPagesAhead ahead(*image);
            for (size_t i = 0; i < bytes; ++i)
                bits[i] = static_cast<uint8_t>(i * 13 + i / 4096);
        }
        size_t wrong = 0;
        for (size_t i = 0; i < bytes; ++i)
            wrong += bits[i] != static_cast<uint8_t>(i * 13 + i / 4096);
        EXPECT_EQ(wrong, 0u);
        auto copies = CImageBuffer::CreateSharingCopies(*image, 1);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(std::memcmp(copies[0]->GetBits(), image->GetBits(), bytes), 0);
    }
    // Stopped at once, before the writer has begun.
    auto image = CImageBuffer::CreateShareableImage(4000, 3000);
    ASSERT_TRUE(image);
    {
        CPagesAhead ahead(*image);
    }
    EXPECT_EQ(image->GetBits()[image->GetByteCount() - 1], 0);
}
