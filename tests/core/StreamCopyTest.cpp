#include "image/StreamCopy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Every alignment of source and target and every length around the copy's
// 16- and 64-byte steps: the bytes written are memcpy's, and the bytes around
// them stay untouched.
TEST(StreamCopy, WritesExactlyWhatMemcpyWrites)
{
    std::vector<uint8_t> source(400);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t srcOffset : {0, 1, 7, 16}) {
        for (size_t dstOffset : {0, 1, 8, 15, 16}) {
            for (size_t bytes : {0, 1, 15, 16, 17, 63, 64, 65, 129, 256, 300}) {
                std::vector<uint8_t> expected(360, 0xA5), actual(360, 0xA5);
                std::memcpy(expected.data() + dstOffset, source.data() + srcOffset, bytes);
                StreamCopy::Copy(actual.data() + dstOffset, source.data() + srcOffset, bytes);
                StreamCopy::Finish();
                ASSERT_EQ(actual, expected) << srcOffset << " " << dstOffset << " " << bytes;
            }
        }
    }
}

} // namespace
