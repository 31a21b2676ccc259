#pragma once

#include "image/files/AtomicFile.h"
#include "image/files/ImageFiles.h"
#include "image/files/MemorySink.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// How the PNG writer filters rows and deflates them.
// Bands of fewer filtered bytes than this are deflated with the settings' strategy as it is.
constexpr size_t kPngSampledBandBytes = 65536;
enum class EPngFilter { None, Sub, Up, Average, Paeth, Adaptive };

struct CPngSettings {
    EPngFilter eFilter = EPngFilter::Up;
    int nLevel = 3;    // zlib level 1..9
    int nStrategy = 0; // zlib strategy (Z_DEFAULT_STRATEGY)
    // deflateTune's match search limits in place of the level's own (all 0: the level's).
    int nGoodLength = 0, nMaxLazy = 0, nNiceLength = 0, nMaxChain = 0;
    // Each band of at least kPngSampledBandBytes deflated with the run-length
    // strategy instead where two samples of it come out no larger that way (for
    // the default strategy only).
    bool bRunLengthWhereSmaller = false;
};

// What SaveToFile writes, chosen by measurement (quorrel-bench's Png_ cases)
// on the bench's 12 MP photo opened from a JPEG, on its flat illustration and
// on its 100 MP photo with grain: every row UP-filtered, deflated at zlib level
// 3 with the default strategy and the search for matches cut to chains of 12
// (level 3's own is 32), but for each band whose samples come out no larger
// with the run-length strategy, which is deflated that way. Against libpng's
// adaptive filters at level 3 (Qt's writer) the JPEG photo's file is 1 % larger
// (every band keeps the search) and the illustration's 8 % smaller, in under a
// third of the time on one core; the 100 MP photo's file is 6 % smaller than the
// search alone gives, in three quarters of its time. Chains of 16 give files 1.7 %
// smaller for a tenth more time, level 3's own chains 3 % less again for a
// quarter more, chains of 8 or level 2 files 5 % larger than Qt's. SUB-filtered
// at level 1 with the run-length strategy throughout is faster still, but its
// JPEG photo is half as large again.
CPngSettings DefaultPngSettings();

struct CPngBand;

// An encoded PNG as its pieces in file order (the chunks' framing and the
// bands' deflated bytes, not joined), valid while it lives.
class CPngBytes {
  public:
    CPngBytes();
    ~CPngBytes();
    CPngBytes(const CPngBytes&) = delete;
    CPngBytes& operator=(const CPngBytes&) = delete;

    std::vector<CFilePiece> Pieces() const;
    size_t Size() const;

    // For the encoder: a piece of the framing (copied), or of a band (kept
    // where it is), appended to the file.
    void AddFraming(const uint8_t* data, size_t size);
    void AddBorrowed(const uint8_t* data, size_t size);
    std::vector<CPngBand> m_vecBands;
    bool m_bOutOfMemory = false;

  private:
    struct CPiece {
        const uint8_t* pData; // null: m_framing[nFraming]
        size_t nSize;
        size_t nFraming;
    };
    std::vector<CPiece> m_vecPieces;
    std::deque<std::string> m_framing;
};

// Takes an encoded PNG's bytes in file order while the encode goes on: each
// piece as soon as it and everything before it are ready, called from
// whichever row-pool thread has it, never from two at once. An error stops the
// encode, which returns it.
class CPngStream {
  public:
    virtual ~CPngStream() = default;
    virtual ESaveError Put(const void* data, size_t size) = 0;
    // false: the encode's bytes keep only the header, and each band's memory
    // is given back as soon as the band is put, for the bands still to come.
    virtual bool KeepsBytes() const { return true; }
};

// Encodes the image as a PNG into bytes (below) or into the sink: 8-bit RGB, not interlaced, 96 dots
// per inch (pHYs), with libpng writing the header's chunks. The rows are cut into bands
// of a fixed number of rows (by the width only), each band filtered and
// deflated by itself, on as many cores as the row pool has; each band starts
// from the end of the one before it as its dictionary and ends in a sync flush,
// so the bands join into one zlib stream, whose check value is the bands'
// Adler-32 values combined. Each band is an IDAT chunk of its own, its CRC
// worked out beside its deflate. The file's bytes do not depend on the thread
// count. With a stream, the stream gets every piece as it is ready, and bytes
// too unless the stream says otherwise.
// pHeader, where given, is put in place of libpng's signature, IHDR and pHYs:
// the file's bytes before its image data (PngHeaderBytes with chunks added).
ESaveError EncodePng(const CImageBuffer& image, CPngBytes& bytes,
                     const CPngSettings& settings = DefaultPngSettings(), CPngStream* pStream = nullptr,
                     const std::string* pHeader = nullptr);
// The signature, IHDR and pHYs that EncodePng writes for an image of this
// size, as libpng writes them; empty where libpng fails.
std::string PngHeaderBytes(int32_t width, int32_t height);
ESaveError EncodePng(const CImageBuffer& image, CMemorySink& sink,
                     const CPngSettings& settings = DefaultPngSettings());
