/*
 * Backs a QIODevice with a growing byte array that an encoder can write to, seek in and read back.
 * Reads and writes both start at pos(), the place the base class keeps. Once growing the array has
 * failed, later writes fail at once, while the bytes already held can still be read.
 */
#include "image/files/MemorySink.h"

#include <algorithm>
#include <cstring>
#include <new>

CMemorySink::CMemorySink(qsizetype nExpected)
{
    if (nExpected > 0) {
        try {
            m_bytes.reserve(nExpected);
        } catch (const std::bad_alloc&) {
            // Grown as written instead.
        }
    }
    open(QIODevice::ReadWrite);
}

void CMemorySink::Reserve(qsizetype nBytes)
{
    try {
        if (nBytes > m_bytes.capacity())
            m_bytes.reserve(nBytes);
    } catch (const std::bad_alloc&) {
        // Grown as written instead.
    }
}

qint64 CMemorySink::readData(char* data, qint64 maxSize)
{
    // A position past the end would make the difference negative; it counts as nothing left, and 0
    // is returned.
    const qint64 nAvailable = std::max<qint64>(0, m_bytes.size() - pos());
    const qint64 n = std::min(maxSize, nAvailable);
    if (n > 0)
        std::memcpy(data, m_bytes.constData() + pos(), size_t(n));
    return n;
}

qint64 CMemorySink::writeData(const char* data, qint64 size)
{
    if (m_bOutOfMemory || size < 0)
        return -1;
    const qint64 nAt = pos();
    const qint64 nEnd = nAt + size;
    try {
        if (nEnd > m_bytes.size()) {
            // Doubling spares small writes a reallocation each: with size and capacity both 1000,
            // writing 10 bytes reserves 2000.
            if (nEnd > m_bytes.capacity())
                m_bytes.reserve(std::max<qint64>(nEnd, m_bytes.capacity() * 2));
            const qsizetype nOldSize = m_bytes.size();
            m_bytes.resize(nEnd);
            // A seek beyond the end leaves a gap of zeros, as in a file.
            if (nAt > nOldSize)
                std::memset(m_bytes.data() + nOldSize, 0, size_t(nAt - nOldSize));
        }
    } catch (const std::bad_alloc&) {
        m_bOutOfMemory = true;
        return -1;
    }
    std::memcpy(m_bytes.data() + nAt, data, size_t(size));
    return size;
}
