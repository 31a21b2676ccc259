// Numbers typed into the bars' boxes: read as atoi reads them, but held at the
// 32-bit bounds where atoi would overflow.
#include "view/TextNumber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>

namespace {

TEST(TextToInt, ReadsLikeAtoi)
{
    const std::pair<const char16_t*, int32_t> cases[] = {
        {u"48", 48},
        {u"", 0},
        {u"abc", 0},
        {u" \t\n\v\f\r17", 17},
        {u"-12", -12},
        {u"+7", 7},
        {u"30x", 30},
        {u"12 34", 12},
        {u"- 5", 0},
        {u"+-5", 0},
        {u"0x1A", 0},
        {u"007", 7},
        {u"\u30005", 0},      // an ideographic space is not a blank to atoi
        {u"\uFF11\uFF12", 0}, // nor are full-width digits digits
        {u"2147483647", INT32_MAX},
        {u"-2147483648", INT32_MIN},
        {u"2147483648", INT32_MAX},
        {u"-2147483649", INT32_MIN},
        {u"99999999999999999999999999", INT32_MAX},
        {u"-99999999999999999999999999", INT32_MIN},
        {u"000000000000000000000000042", 42},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(TextToInt(QString::fromUtf16(text)), value) << QString::fromUtf16(text).toStdString();
}

// strtoll, whose range holds every clamped case here, clamped to 32 bits, is
// the reference on random texts of blanks, signs, digits and letters.
TEST(TextToInt, MatchesClampedStrtollOnRandomTexts)
{
    std::mt19937 random(7);
    const std::string alphabet = " \t+-0123456789a";
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const int length = int(random() % 16);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        const long long reference = std::strtoll(text.c_str(), nullptr, 10);
        const int32_t want = int32_t(std::clamp<long long>(reference, INT32_MIN, INT32_MAX));
        ASSERT_EQ(TextToInt(QString::fromLatin1(text)), want) << '"' << text << '"';
    }
}

TEST(SaturatedArithmetic, HoldsAtTheBounds)
{
    EXPECT_EQ(AddSaturated(48, -10), 38);
    EXPECT_EQ(AddSaturated(INT32_MAX, 1), INT32_MAX);
    EXPECT_EQ(AddSaturated(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(AddSaturated(INT32_MAX, INT32_MIN), -1);
    EXPECT_EQ(SubtractSaturated(3, 10), -7);
    EXPECT_EQ(SubtractSaturated(INT32_MIN, 1), INT32_MIN);
    EXPECT_EQ(SubtractSaturated(INT32_MAX, -1), INT32_MAX);
    EXPECT_EQ(SubtractSaturated(0, INT32_MIN), INT32_MAX);
}

} // namespace
