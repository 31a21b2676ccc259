#pragma once

#include <QByteArray>
#include <QIODevice>

// A device that keeps an encoded file in memory. Unlike QBuffer, running out of
// memory fails the write (and is remembered) instead of throwing through an
// encoder library's C code. Seeking back and overwriting works, as TIFF needs.
class CMemorySink : public QIODevice {
  public:
    // Opened for writing; nExpected bytes are reserved when known (0: grow as written).
    explicit CMemorySink(qsizetype nExpected = 0);

    // Makes room for nBytes in all where that much memory is free (else grows as written).
    void Reserve(qsizetype nBytes);

    bool IsOutOfMemory() const { return m_bOutOfMemory; }
    const QByteArray& Bytes() const { return m_bytes; }
    qint64 size() const override { return m_bytes.size(); }

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

  private:
    QByteArray m_bytes;
    bool m_bOutOfMemory = false;
};
