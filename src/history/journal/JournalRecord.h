#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The framing of the recovery journal's file: a header, then records one after
// another, each its payload's length, a checksum of it and the payload. A record
// cut short or damaged (a crash while it was being written) ends the journal:
// everything before it stands.
namespace JournalRecord {

constexpr char kFileHeader[8] = {'Q', 'R', 'L', 'J', 'R', 'N', 'L', '1'};
constexpr size_t kFrameBytes = 8; // length and checksum before each payload
// No payload is larger (a record holds one image's changed tiles at most).
constexpr uint32_t kMaxPayload = uint32_t(1) << 31;

enum class EType : uint8_t {
    Image = 1, // a snapshot's tiles: those that differ from its base's
    State = 2, // everything else the window needs, naming the images it uses
};

// CRC-32 (the polynomial of zlib and PNG), continued from crc.
uint32_t Checksum(const void* data, size_t size, uint32_t crc = 0);

// Appends the frame for a payload of size bytes to out (the payload follows).
void AppendFrame(std::string& out, const void* payload, size_t size);

// Plain little helpers to build and take apart payloads (the file is read
// back on the machine that wrote it, so numbers go in its own byte order).
class CWriter {
  public:
    void U8(uint8_t n) { Raw(&n, 1); }
    void U32(uint32_t n) { Raw(&n, 4); }
    void I32(int32_t n) { Raw(&n, 4); }
    void U64(uint64_t n) { Raw(&n, 8); }
    void I64(int64_t n) { Raw(&n, 8); }
    void Text(const std::string& text)
    {
        U32(static_cast<uint32_t>(text.size()));
        Raw(text.data(), text.size());
    }
    void Raw(const void* data, size_t size) { m_str.append(static_cast<const char*>(data), size); }
    std::string& Bytes() { return m_str; }

  private:
    std::string m_str;
};

// Reads what CWriter wrote; once a read runs past the end every later read
// gives 0 and Ok() is false.
class CReader {
  public:
    CReader(const void* data, size_t size) : m_p(static_cast<const uint8_t*>(data)), m_nLeft(size) {}
    uint8_t U8() { return Take<uint8_t>(); }
    uint32_t U32() { return Take<uint32_t>(); }
    int32_t I32() { return Take<int32_t>(); }
    uint64_t U64() { return Take<uint64_t>(); }
    int64_t I64() { return Take<int64_t>(); }
    std::string Text();
    bool Ok() const { return m_bOk; }
    size_t Left() const { return m_nLeft; }

  private:
    template <typename T> T Take();
    const uint8_t* m_p;
    size_t m_nLeft;
    bool m_bOk = true;
};

} // namespace JournalRecord
