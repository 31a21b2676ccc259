#include "view/TextNumber.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax = std::numeric_limits<int32_t>::max();

// The blanks atoi skips: space, tab, line feed, vertical tab, form feed, carriage return.
bool IsBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

} // namespace

int32_t TextToInt(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    bool bNegative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        bNegative = text[i] == u'-';
        ++i;
    }
    // Accumulate toward the sign's bound and stop there; further digits cannot bring it back.
    const int64_t nLimit = bNegative ? -kMin : kMax;
    int64_t nValue = 0;
    for (; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9')
            break;
        nValue = std::min(nValue * 10 + (u - u'0'), nLimit);
    }
    return static_cast<int32_t>(bNegative ? -nValue : nValue);
}

int32_t AddSaturated(int32_t a, int32_t b)
{
    return static_cast<int32_t>(std::clamp(int64_t(a) + b, kMin, kMax));
}

int32_t SubtractSaturated(int32_t a, int32_t b)
{
    return static_cast<int32_t>(std::clamp(int64_t(a) - b, kMin, kMax));
}
