#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QIODevice;

// Reads a JPEG of three colour components (YCbCr or RGB), a grey one or a
// CMYK or YCCK one (each colour times the fourth sample / 255, as Qt's reader does) with the system's
// JPEG library, at the settings Qt's reader uses (exact integer transform,
// smooth upsampling), so that every pixel is the one Qt's reader gives. Each
// row goes straight to where the caller says, as blue, green, red and a zero
// byte: no picture of the reader's own, and no pass to turn or convert it.
// Other JPEGs (two components, unknown colour spaces) are left to Qt's reader.
class CJpegRowReader {
  public:
    explicit CJpegRowReader(QIODevice& device);
    ~CJpegRowReader();
    CJpegRowReader(const CJpegRowReader&) = delete;
    CJpegRowReader& operator=(const CJpegRowReader&) = delete;

    // Reads the header from the device's position. True for a picture this
    // reader decodes, whose size is then known; false for another kind of
    // JPEG or a stream that breaks before the picture starts.
    bool ReadHeader();
    int32_t Width() const;
    int32_t Height() const;

    // Decodes the picture, row y (0 = top) into rowAt(y), which must hold
    // Width() * 4 bytes (it may be asked for a row more than once; the rows
    // are written top first). A stream that ends early gives its rows as the
    // library completes them (as Qt's reader does); false where the library
    // stops with an error, the rows then partly written.
    bool Decode(const std::function<uint8_t*(int32_t y)>& rowAt);
    // After Decode: -1 for a stream whole as far as the library can tell;
    // otherwise it was cut short or corrupt, and the rows from this one down
    // are the library's guesses (the rows above are from the file).
    int32_t RowsBeforeDamage() const;

  private:
    struct CState;
    std::unique_ptr<CState> m_pState;
};
