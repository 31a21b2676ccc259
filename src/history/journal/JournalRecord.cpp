/*
 * Computes the checksum that guards each journal record, writes the frame in front of a payload,
 * and takes payloads apart with bounds checks. A checksum can be continued over several buffers,
 * which lets the frame cover its length and its payload without joining them.
 */
#include "history/journal/JournalRecord.h"

#include <array>
#include <cstring>

namespace JournalRecord {

namespace {

// Eight tables, so that eight bytes are folded in per step.
struct CCrcTables {
    std::array<std::array<uint32_t, 256>, 8> table{};
    CCrcTables()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[0][i] = c;
        }
        // table[t][i] is the checksum of byte i followed by t zero bytes, each table moving the
        // previous one on by a byte.
        for (uint32_t i = 0; i < 256; ++i)
            for (size_t t = 1; t < 8; ++t)
                table[t][i] = (table[t - 1][i] >> 8) ^ table[0][table[t - 1][i] & 0xFF];
    }
};

// Built on the first call; the language makes that initialization thread-safe.
const CCrcTables& Tables()
{
    static const CCrcTables s_tables;
    return s_tables;
}

} // namespace

// Inverting on entry and on exit makes calls chain: passing the result for one buffer as crc gives
// the value for both joined. 20 bytes take two steps of eight, then four single bytes.
uint32_t Checksum(const void* data, size_t size, uint32_t crc)
{
    const auto& t = Tables().table;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
    while (size >= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= crc; // little-endian machines only, as the rest of the program
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size--)
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The size must be from 1 to kMaxPayload, since the reader ends the journal at any other length.
void AppendFrame(std::string& out, const void* payload, size_t size)
{
    const uint32_t length = static_cast<uint32_t>(size);
    // The checksum covers the length too, so that a damaged length is seen.
    const uint32_t crc = Checksum(payload, size, Checksum(&length, 4));
    out.append(reinterpret_cast<const char*>(&length), 4);
    out.append(reinterpret_cast<const char*>(&crc), 4);
}

template <typename T> T CReader::Take()
{
    T value{};
    // Dropping the remaining bytes makes later reads fail too, so callers can check Ok() once at
    // the end.
    if (m_nLeft < sizeof(T)) {
        m_bOk = false;
        m_nLeft = 0;
        return value;
    }
    std::memcpy(&value, m_p, sizeof(T));
    m_p += sizeof(T);
    m_nLeft -= sizeof(T);
    return value;
}

std::string CReader::Text()
{
    const uint32_t size = U32();
    if (size > m_nLeft) {
        m_bOk = false;
        m_nLeft = 0;
        return std::string();
    }
    std::string text(reinterpret_cast<const char*>(m_p), size);
    m_p += size;
    m_nLeft -= size;
    return text;
}

} // namespace JournalRecord

// Take is defined in this file but called from inline methods in the header, so each type used
// there needs its instantiation here.
template uint8_t JournalRecord::CReader::Take<uint8_t>();
template uint32_t JournalRecord::CReader::Take<uint32_t>();
template int32_t JournalRecord::CReader::Take<int32_t>();
template uint64_t JournalRecord::CReader::Take<uint64_t>();
template int64_t JournalRecord::CReader::Take<int64_t>();
