/*
 * Turns path bytes into UTF-16 and back without loss. PathFromBytes asks Utf8Sequence for one
 * sequence at a time and stores each byte it refuses as a lone low surrogate. PathBytes reverses
 * this, joining surrogate pairs before it looks for such stored bytes, and writes the remaining
 * characters through AppendUtf8. The round trip depends on the decoder refusing every encoding
 * that AppendUtf8 would write differently.
 */
#include "platform/PathBytes.h"

namespace {

// The length of the valid UTF-8 sequence at p (of n bytes left) and its code
// point, or 0 where the bytes are no such sequence.
int Utf8Sequence(const unsigned char* p, size_t n, char32_t* code)
{
    const unsigned char lead = p[0];
    int length = 0;
    char32_t value = 0;
    char32_t lowest = 0;
    if (lead < 0x80)
        return *code = lead, 1;
    if ((lead & 0xE0) == 0xC0)
        length = 2, value = lead & 0x1F, lowest = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, value = lead & 0x0F, lowest = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, value = lead & 0x07, lowest = 0x10000;
    else
        return 0;
    if (size_t(length) > n)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (p[i] & 0x3F);
    }
    // Overlong forms and encoded surrogates are refused because they would not come back as the
    // same bytes. C0 AF would decode to "/" and return as the single byte 2F; ED B2 80 would
    // decode to U+DC80, which PathBytes turns into the single byte 80.
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

QString PathFromBytes(const std::string& bytes)
{
    QString path;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        char32_t code = 0;
        const int length = Utf8Sequence(p + i, n - i, &code);
        if (length == 0) {
            // A refused byte is at least 0x80, since smaller ones decode as themselves, so the
            // result lies in U+DC80..U+DCFF. A lone E9 becomes U+DCE9.
            path += QChar(char16_t(0xDC00 + p[i]));
            // Only one byte is passed over, so a valid sequence starting at the next byte is still
            // found: E9 41 gives U+DCE9 and then "A".
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            // QString holds UTF-16, so a code point above U+FFFF needs two units. U+1F600 leaves
            // 0xF600 after the subtraction, giving D83D and DE00.
            path += QChar(char16_t(0xD800 + ((code - 0x10000) >> 10)));
            path += QChar(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            path += QChar(char16_t(code));
        }
        i += size_t(length);
    }
    return path;
}

std::string PathBytes(const QString& path)
{
    std::string bytes;
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = path.at(i).unicode();
        // Pairs are tested first because the low half of a real character may lie in DC80..DCFF.
        // In D800 DC80 (U+10080) the second unit must not be taken for a kept byte.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n) {
            const char16_t low = path.at(i + 1).unicode();
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(bytes, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (unit >= 0xDC80 && unit <= 0xDCFF) {
            bytes += char(unit - 0xDC00); // a byte kept as it was
            continue;
        }
        // Surrogates that are neither half of a pair nor a kept byte have no UTF-8 form and are
        // written as U+FFFD, so such a string does not round-trip.
        AppendUtf8(bytes, unit >= 0xD800 && unit <= 0xDFFF ? char32_t(0xFFFD) : char32_t(unit));
    }
    return bytes;
}
