// PNG writing: our rows filtered and deflated in bands on the row pool, the
// bands joined into one zlib stream of one IDAT chunk a band, put out in order
// as they are done; libpng writes the header's chunks.

#include "image/files/PngEncoder.h"

#include "image/RowPool.h"
#include "image/files/PngKernels.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

// One band's deflated bytes and the Adler-32 of its filtered bytes.
struct CPngBand {
    struct CFree {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, CFree> pData;
    size_t nSize = 0;
    size_t nRawSize = 0;
    uLong nAdler = 0;
    uLong nCrc = 0; // of the IDAT chunk's type and data so far (all but the last band's check value)
    bool bOk = false;
    bool bDone = false; // under the writer's lock
};

namespace {

using CBand = CPngBand;

// 96 dots per inch, the resolution saved images carry.
constexpr png_uint_32 kDotsPerMeter = 3780;
// Filtered bytes a band aims at: large enough that a band's own start costs
// nothing measurable, small enough that the cores' shares even out.
constexpr size_t kBandBytes = size_t(1) << 20;
// Deflate's window: the dictionary a band gets from the one before it.
constexpr size_t kWindowBytes = 32768;
// The two samples a band's strategy is chosen from, at a quarter and three
// quarters of it: a band is a few dozen rows, and what it holds (grain, flat
// areas, smooth gradients) seldom changes within it.
constexpr size_t kSampleBytes = 16384;
static_assert(kPngSampledBandBytes >= 2 * kSampleBytes);

// Our blue, green, red, unused to red, green, blue.
void ToRgb(const uint8_t* from, uint8_t* to, int32_t width)
{
    for (int32_t x = 0; x < width; ++x, from += 4, to += 3) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
    }
}

uint8_t PaethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Filters n bytes of row cur (prev: the row above, zeros for the first row)
// with filter type into out[0..n); bytes of the pixel to the left are 3 back.
void FilterWith(int type, const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t n)
{
    constexpr size_t bpp = 3;
    switch (type) {
    case PNG_FILTER_VALUE_NONE:
        std::memcpy(out, cur, n);
        break;
    case PNG_FILTER_VALUE_SUB:
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<uint8_t>(cur[i] - (i >= bpp ? cur[i - bpp] : 0));
        break;
    case PNG_FILTER_VALUE_UP:
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<uint8_t>(cur[i] - prev[i]);
        break;
    case PNG_FILTER_VALUE_AVG:
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<uint8_t>(cur[i] - ((i >= bpp ? cur[i - bpp] : 0) + prev[i]) / 2);
        break;
    case PNG_FILTER_VALUE_PAETH:
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<uint8_t>(
                cur[i] - (i >= bpp ? PaethPredictor(cur[i - bpp], prev[i], prev[i - bpp]) : prev[i]));
        break;
    }
}

// The sum of the filtered bytes taken as signed, libpng's measure for choosing a filter.
size_t SignedSum(const uint8_t* p, size_t n)
{
    size_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += p[i] < 128 ? p[i] : 256 - p[i];
    return sum;
}

// Writes the filter type byte and the filtered row to out (n + 1 bytes);
// scratch holds n bytes for the adaptive choice.
void FilterRow(EPngFilter filter, const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t n,
               uint8_t* scratch)
{
    int type = PNG_FILTER_VALUE_NONE;
    switch (filter) {
    case EPngFilter::None:
        type = PNG_FILTER_VALUE_NONE;
        break;
    case EPngFilter::Sub:
        type = PNG_FILTER_VALUE_SUB;
        break;
    case EPngFilter::Up:
        type = PNG_FILTER_VALUE_UP;
        break;
    case EPngFilter::Average:
        type = PNG_FILTER_VALUE_AVG;
        break;
    case EPngFilter::Paeth:
        type = PNG_FILTER_VALUE_PAETH;
        break;
    case EPngFilter::Adaptive: {
        // Each filter in turn; the smallest signed sum so far stays in out.
        size_t best = SIZE_MAX;
        for (int t = PNG_FILTER_VALUE_NONE; t <= PNG_FILTER_VALUE_PAETH; ++t) {
            FilterWith(t, cur, prev, scratch, n);
            const size_t sum = SignedSum(scratch, n);
            if (sum < best) {
                best = sum;
                out[0] = static_cast<uint8_t>(t);
                std::memcpy(out + 1, scratch, n);
            }
        }
        return;
    }
    }
    out[0] = static_cast<uint8_t>(type);
    FilterWith(type, cur, prev, out + 1, n);
}

// Bytes the samples of data deflate to, with the settings' level and match
// limits and the strategy, each from a stream of its own with no dictionary;
// SIZE_MAX where zlib fails.
size_t SamplesDeflated(const uint8_t* data, size_t size, const CPngSettings& settings, int strategy)
{
    z_stream stream{};
    if (deflateInit2(&stream, settings.nLevel, Z_DEFLATED, -15, 8, strategy) != Z_OK)
        return SIZE_MAX;
    if (settings.nMaxChain > 0)
        deflateTune(&stream, settings.nGoodLength, settings.nMaxLazy, settings.nNiceLength,
                    settings.nMaxChain);
    std::vector<uint8_t> out;
    size_t total = 0;
    try {
        out.resize(deflateBound(&stream, kSampleBytes) + 64);
    } catch (const std::bad_alloc&) {
        total = SIZE_MAX;
    }
    for (size_t at : {(size - kSampleBytes) / 4, (size - kSampleBytes) * 3 / 4}) {
        if (total == SIZE_MAX || deflateReset(&stream) != Z_OK) {
            total = SIZE_MAX;
            break;
        }
        stream.next_in = const_cast<uint8_t*>(data + at);
        stream.avail_in = static_cast<uInt>(kSampleBytes);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
            total = SIZE_MAX;
            break;
        }
        total += stream.total_out;
    }
    deflateEnd(&stream);
    return total;
}

// The strategy a band of filtered bytes is deflated with. Deflate's search for
// earlier matches pays on flat areas and smooth, JPEG-like photos; on a
// photo's grain it finds little that the run-length strategy does not, at
// twice the time, and its files come out larger besides.
int BandStrategy(const uint8_t* data, size_t size, const CPngSettings& settings)
{
    if (!settings.bRunLengthWhereSmaller || settings.nStrategy != Z_DEFAULT_STRATEGY ||
        size < kPngSampledBandBytes)
        return settings.nStrategy;
    const size_t runLength = SamplesDeflated(data, size, settings, Z_RLE);
    const bool smaller =
        runLength != SIZE_MAX && runLength <= SamplesDeflated(data, size, settings, settings.nStrategy);
    return smaller ? Z_RLE : settings.nStrategy;
}

// Filters and deflates rows [begin, end) into band. The rows just above begin
// are filtered too (the same bytes the band before holds) as the dictionary.
void DeflateBand(const CImageBuffer& image, const CPngSettings& settings, int32_t begin, int32_t end,
                 bool bLast, const uint8_t* zlibHeader, CBand& band)
{
    const int32_t width = image.GetWidth();
    const size_t n = size_t(width) * 3;
    const size_t line = n + 1;
    const int32_t dictionaryRows =
        std::min<int32_t>(begin, static_cast<int32_t>((kWindowBytes + line - 1) / line));
    const int32_t first = begin - dictionaryRows;
    const size_t total = size_t(end - first) * line;
    const std::unique_ptr<uint8_t[]> pFiltered(new (std::nothrow) uint8_t[total]);
    // Two rows of red, green, blue (this one and the one above) and the scratch row.
    const std::unique_ptr<uint8_t[]> pRows(new (std::nothrow) uint8_t[n * 3]);
    if (!pFiltered || !pRows)
        return;
    uint8_t* cur = pRows.get();
    uint8_t* prev = cur + n;
    uint8_t* scratch = prev + n;
    if (first > 0)
        ToRgb(image.GetRow(first - 1), prev, width);
    else
        std::memset(prev, 0, n);
    for (int32_t y = first; y < end; ++y) {
        uint8_t* out = pFiltered.get() + size_t(y - first) * line;
        if (settings.eFilter == EPngFilter::Up && y > 0) {
            // The writer's own filter in one pass over our two rows, the same bytes as below.
            UpFilterRow(image.GetRow(y), image.GetRow(y - 1), out, width);
            continue;
        }
        ToRgb(image.GetRow(y), cur, width);
        FilterRow(settings.eFilter, cur, prev, out, n, scratch);
        std::swap(cur, prev);
    }

    const uint8_t* own = pFiltered.get() + size_t(dictionaryRows) * line;
    band.nRawSize = size_t(end - begin) * line;
    band.nAdler = Adler32(1, own, band.nRawSize);

    z_stream stream{};
    const int strategy = BandStrategy(own, band.nRawSize, settings);
    if (deflateInit2(&stream, settings.nLevel, Z_DEFLATED, -15, 8, strategy) != Z_OK)
        return;
    if (settings.nMaxChain > 0)
        deflateTune(&stream, settings.nGoodLength, settings.nMaxLazy, settings.nNiceLength, settings.nMaxChain);
    const size_t dictionary = std::min(kWindowBytes, size_t(dictionaryRows) * line);
    bool ok = dictionary == 0 ||
              deflateSetDictionary(&stream, own - dictionary, static_cast<uInt>(dictionary)) == Z_OK;
    // Room for the whole band at once; a sync flush adds a few bytes to what
    // deflateBound allows for.
    size_t capacity = deflateBound(&stream, static_cast<uLong>(band.nRawSize)) + 64;
    band.pData.reset(static_cast<uint8_t*>(std::malloc(capacity)));
    ok = ok && band.pData;
    const int flush = bLast ? Z_FINISH : Z_SYNC_FLUSH;
    size_t consumed = 0;
    while (ok) {
        // zlib counts in 32-bit sizes: a band of a very wide row goes in parts.
        const size_t inChunk = std::min<size_t>(band.nRawSize - consumed, 1u << 30);
        const size_t outRoom = std::min<size_t>(capacity - band.nSize, 1u << 30);
        stream.next_in = const_cast<uint8_t*>(own + consumed);
        stream.avail_in = static_cast<uInt>(inChunk);
        stream.next_out = band.pData.get() + band.nSize;
        stream.avail_out = static_cast<uInt>(outRoom);
        const bool lastChunk = consumed + inChunk == band.nRawSize;
        const int status = deflate(&stream, lastChunk ? flush : Z_NO_FLUSH);
        consumed += inChunk - stream.avail_in;
        band.nSize += outRoom - stream.avail_out;
        if (status == Z_STREAM_END || (lastChunk && status == Z_OK && stream.avail_out != 0 &&
                                       stream.avail_in == 0 && flush == Z_SYNC_FLUSH)) {
            band.bOk = true;
            break;
        }
        // Z_BUF_ERROR only says that no progress was possible: the output is full.
        if (status != Z_OK && !(status == Z_BUF_ERROR && stream.avail_out == 0)) {
            ok = false;
            break;
        }
        if (band.nSize == capacity) {
            // Not expected; grow rather than fail.
            const size_t grown = capacity + capacity / 2 + 4096;
            auto* p = static_cast<uint8_t*>(std::realloc(band.pData.get(), grown));
            if (!p) {
                ok = false;
                break;
            }
            band.pData.release();
            band.pData.reset(p);
            capacity = grown;
        }
    }
    deflateEnd(&stream);
    if (!band.bOk) {
        band.pData.reset();
        return;
    }
    // The chunk's CRC covers its type, the zlib header in the first band, and the deflated bytes.
    band.nCrc = crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>("IDAT"), 4);
    if (zlibHeader)
        band.nCrc = crc32_z(band.nCrc, zlibHeader, 2);
    band.nCrc = crc32_z(band.nCrc, band.pData.get(), band.nSize);
    // Give back what the bound reserved beyond the deflated bytes.
    if (auto* p = static_cast<uint8_t*>(std::realloc(band.pData.get(), std::max<size_t>(band.nSize, 1)))) {
        band.pData.release();
        band.pData.reset(p);
    }
}

// libpng's output, the header's chunks, copied.
void WriteToBytes(png_structp png, png_bytep data, size_t length)
{
    auto* pBytes = static_cast<CPngBytes*>(png_get_io_ptr(png));
    // Nothing may be thrown through libpng's C code: a lack of memory is noted.
    try {
        pBytes->AddFraming(data, length);
    } catch (const std::bad_alloc&) {
        pBytes->m_bOutOfMemory = true;
    }
}

void FlushNothing(png_structp) {}

[[noreturn]] void OnPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The signature, IHDR and pHYs. Holds nothing across libpng's jump but plain values.
bool WriteHeader(CPngBytes& bytes, png_uint_32 width, png_uint_32 height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &bytes, WriteToBytes, FlushNothing);
    // Every size our images have is a valid PNG size.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, kDotsPerMeter, kDotsPerMeter, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

void PutBigEndian(uint8_t* to, uLong value)
{
    to[0] = static_cast<uint8_t>(value >> 24);
    to[1] = static_cast<uint8_t>(value >> 16);
    to[2] = static_cast<uint8_t>(value >> 8);
    to[3] = static_cast<uint8_t>(value);
}

// Puts the bands into the file in order as they are done: the thread that
// finishes the next band to go writes it and every band after it that is done
// too; the others go on deflating. The last band waits for the check value.
class CBandWriter {
  public:
    CBandWriter(CPngBytes& bytes, CPngStream* pStream, const uint8_t* zlibHeader)
        : m_bytes(bytes), m_pStream(pStream), m_zlibHeader(zlibHeader),
          m_bKeep(!pStream || pStream->KeepsBytes())
    {
    }

    // The framing before the bands, already in bytes, to the stream.
    void PutHeader()
    {
        if (m_pStream)
            for (const CFilePiece& piece : m_bytes.Pieces())
                Fail(m_pStream->Put(piece.pData, piece.nSize));
    }

    // Band i is deflated (or failed): writes what is ready, unless another thread is at it.
    void Done(size_t i)
    {
        std::unique_lock lock(m_mutex);
        m_bytes.m_vecBands[i].bDone = true;
        if (m_bWriting)
            return;
        m_bWriting = true;
        for (;;) {
            std::vector<CBand>& bands = m_bytes.m_vecBands;
            if (m_nNext + 1 >= bands.size() || !bands[m_nNext].bDone || Stopped()) {
                m_bWriting = false;
                return;
            }
            const size_t k = m_nNext++;
            lock.unlock();
            PutBand(k, nullptr);
            lock.lock();
        }
    }

    // After every band: the last one with the check value after it, and IEND.
    void Finish(const uint8_t* trailer)
    {
        std::vector<CBand>& bands = m_bytes.m_vecBands;
        while (m_nNext + 1 < bands.size() && !Stopped())
            PutBand(m_nNext++, nullptr);
        if (!Stopped())
            PutBand(bands.size() - 1, trailer);
        if (Stopped())
            return;
        uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D'};
        PutBigEndian(iend + 8, crc32_z(crc32_z(0, nullptr, 0), iend + 4, 4));
        PutFraming(iend, sizeof iend);
    }

    // Whether the encode is to stop: a band or a write failed.
    bool Stopped() const { return m_bStop.load(std::memory_order_relaxed); }
    void Stop(ESaveError eError)
    {
        std::lock_guard lock(m_errorMutex);
        if (m_eError == ESaveError::None)
            m_eError = eError;
        m_bStop.store(true, std::memory_order_relaxed);
    }
    ESaveError Error()
    {
        std::lock_guard lock(m_errorMutex);
        return m_eError;
    }

  private:
    void Fail(ESaveError eError)
    {
        if (eError != ESaveError::None)
            Stop(eError);
    }

    void PutFraming(const uint8_t* data, size_t size)
    {
        try {
            if (m_bKeep)
                m_bytes.AddFraming(data, size);
        } catch (const std::bad_alloc&) {
            Stop(ESaveError::OutOfMemory);
            return;
        }
        if (m_pStream)
            Fail(m_pStream->Put(data, size));
    }

    // Band k's IDAT chunk: its length and type (and the zlib header before the
    // first band), the deflated bytes, the check value after the last, the CRC.
    void PutBand(size_t k, const uint8_t* trailer)
    {
        CBand& band = m_bytes.m_vecBands[k];
        if (!band.bOk) {
            Stop(ESaveError::OutOfMemory);
            return;
        }
        const bool bFirst = k == 0;
        uint8_t start[10] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
        PutBigEndian(start, static_cast<uLong>(band.nSize + (bFirst ? 2 : 0) + (trailer ? 4 : 0)));
        if (bFirst)
            std::memcpy(start + 8, m_zlibHeader, 2);
        PutFraming(start, bFirst ? 10 : 8);
        if (Stopped())
            return;
        try {
            if (m_bKeep)
                m_bytes.AddBorrowed(band.pData.get(), band.nSize);
        } catch (const std::bad_alloc&) {
            Stop(ESaveError::OutOfMemory);
            return;
        }
        if (m_pStream)
            Fail(m_pStream->Put(band.pData.get(), band.nSize));
        // Its memory serves the bands still to come.
        if (!m_bKeep)
            band.pData.reset();
        uint8_t end[8];
        uLong crc = band.nCrc;
        size_t endSize = 0;
        if (trailer) {
            std::memcpy(end, trailer, 4);
            crc = crc32_z(crc, trailer, 4);
            endSize = 4;
        }
        PutBigEndian(end + endSize, crc);
        if (!Stopped())
            PutFraming(end, endSize + 4);
    }

    CPngBytes& m_bytes;
    CPngStream* m_pStream;
    const uint8_t* m_zlibHeader;
    const bool m_bKeep; // bytes gets every piece
    std::mutex m_mutex;
    size_t m_nNext = 0; // the next band to go, under m_mutex (or the writing thread's)
    bool m_bWriting = false;
    std::atomic<bool> m_bStop{false};
    std::mutex m_errorMutex;
    ESaveError m_eError = ESaveError::None;
};

} // namespace

CPngSettings DefaultPngSettings()
{
    // Level 3's own match limits but for the chain length (deflate_fast reads
    // good and lazy as they are, nice as the match length that ends a search).
    return CPngSettings{EPngFilter::Up, 3, Z_DEFAULT_STRATEGY, 4, 6, 32, 12, true};
}

CPngBytes::CPngBytes() = default;
CPngBytes::~CPngBytes() = default;

void CPngBytes::AddFraming(const uint8_t* data, size_t size)
{
    // Framing written one after another joins into one piece.
    if (!m_vecPieces.empty() && !m_vecPieces.back().pData) {
        m_framing.back().append(reinterpret_cast<const char*>(data), size);
        m_vecPieces.back().nSize += size;
        return;
    }
    m_framing.emplace_back(reinterpret_cast<const char*>(data), size);
    m_vecPieces.push_back({nullptr, size, m_framing.size() - 1});
}

void CPngBytes::AddBorrowed(const uint8_t* data, size_t size)
{
    m_vecPieces.push_back({data, size, 0});
}

std::vector<CFilePiece> CPngBytes::Pieces() const
{
    std::vector<CFilePiece> pieces;
    pieces.reserve(m_vecPieces.size());
    for (const CPiece& piece : m_vecPieces)
        pieces.push_back({piece.pData ? static_cast<const void*>(piece.pData)
                                      : static_cast<const void*>(m_framing[piece.nFraming].data()),
                          piece.nSize});
    return pieces;
}

size_t CPngBytes::Size() const
{
    size_t size = 0;
    for (const CPiece& piece : m_vecPieces)
        size += piece.nSize;
    return size;
}

ESaveError EncodePng(const CImageBuffer& image, CMemorySink& sink, const CPngSettings& settings)
{
    CPngBytes bytes;
    const ESaveError result = EncodePng(image, bytes, settings);
    if (result != ESaveError::None)
        return result;
    sink.Reserve(qsizetype(bytes.Size()));
    for (const CFilePiece& piece : bytes.Pieces())
        if (sink.write(static_cast<const char*>(piece.pData), qint64(piece.nSize)) != qint64(piece.nSize))
            return ESaveError::OutOfMemory;
    return ESaveError::None;
}

std::string PngHeaderBytes(int32_t width, int32_t height)
{
    CPngBytes bytes;
    if (width <= 0 || height <= 0 ||
        !WriteHeader(bytes, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height)) ||
        bytes.m_bOutOfMemory)
        return {};
    std::string header;
    for (const CFilePiece& piece : bytes.Pieces())
        header.append(static_cast<const char*>(piece.pData), piece.nSize);
    return header;
}

ESaveError EncodePng(const CImageBuffer& image, CPngBytes& bytes, const CPngSettings& settings,
                     CPngStream* pStream, const std::string* pHeader)
{
    if (image.IsEmpty())
        return ESaveError::EncoderFailed;
    const int32_t height = image.GetHeight();
    const size_t line = size_t(image.GetWidth()) * 3 + 1;
    const int32_t bandRows = static_cast<int32_t>(std::clamp<size_t>(kBandBytes / line, 1, size_t(height)));
    const int32_t count = (height + bandRows - 1) / bandRows;
    std::vector<CBand>& bands = bytes.m_vecBands;
    try {
        bands.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        return ESaveError::OutOfMemory;
    }
    if (pHeader) {
        try {
            bytes.AddFraming(reinterpret_cast<const uint8_t*>(pHeader->data()), pHeader->size());
        } catch (const std::bad_alloc&) {
            return ESaveError::OutOfMemory;
        }
    } else if (!WriteHeader(bytes, static_cast<png_uint_32>(image.GetWidth()),
                            static_cast<png_uint_32>(height))) {
        return ESaveError::EncoderFailed;
    }
    if (bytes.m_bOutOfMemory)
        return ESaveError::OutOfMemory;

    // The zlib stream: a header for deflate with a 32 KB window and the
    // level's speed class, the bands, and the Adler-32 of everything filtered.
    const int speed = settings.nLevel <= 1 ? 0 : settings.nLevel <= 5 ? 1 : settings.nLevel == 6 ? 2 : 3;
    uint8_t header[2] = {0x78, static_cast<uint8_t>(speed << 6)};
    header[1] = static_cast<uint8_t>(header[1] + 31 - (header[0] * 256 + header[1]) % 31);

    CBandWriter writer(bytes, pStream, header);
    writer.PutHeader();
    CRowPool::RunParts(count, count, [&](int32_t part, int32_t, int32_t) {
        CBand& band = bands[size_t(part)];
        if (!writer.Stopped()) {
            const int32_t begin = part * bandRows;
            const int32_t end = std::min(height, begin + bandRows);
            DeflateBand(image, settings, begin, end, part + 1 == count, part == 0 ? header : nullptr, band);
        }
        writer.Done(size_t(part));
    });

    uLong adler = adler32_z(0, nullptr, 0);
    for (const CBand& band : bands) {
        if (!band.bOk)
            writer.Stop(ESaveError::OutOfMemory);
        adler = adler32_combine(adler, band.nAdler, static_cast<z_off_t>(band.nRawSize));
    }
    uint8_t trailer[4];
    PutBigEndian(trailer, adler);
    writer.Finish(trailer);
    return writer.Error();
}
