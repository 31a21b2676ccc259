// File names as bytes through a QString and back.
#include "platform/PathBytes.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(PathBytes, EveryNameComesBackAsItsBytes)
{
    EXPECT_EQ(PathFromBytes("/home/a/写真.png"), QStringLiteral("/home/a/写真.png"));
    EXPECT_EQ(PathBytes(QStringLiteral("/home/a/写真 😀.png")), std::string("/home/a/写真 😀.png"));
    const std::string latin1 = "/tmp/caf\xE9.png";
    const QString kept = PathFromBytes(latin1);
    EXPECT_EQ(kept.at(8).unicode(), 0xDCE9);
    EXPECT_EQ(PathBytes(kept), latin1);
    // Bytes of every kind, valid UTF-8 or not (cut sequences, overlong forms, surrogates encoded).
    uint32_t seed = 1;
    for (int n = 0; n < 2000; ++n) {
        std::string bytes;
        for (int i = 0; i < n % 23 + 1; ++i) {
            seed = seed * 1664525u + 1013904223u;
            bytes += char(seed >> 24);
        }
        bytes += "\xC0\x80\xED\xA0\x80\xF4\x90\x80\x80\xE2\x82";
        ASSERT_EQ(PathBytes(PathFromBytes(bytes)), bytes) << n;
    }
}
