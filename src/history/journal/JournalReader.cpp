/*
 * Reads a recovery journal back in two passes. The first walks the checksummed records and notes
 * only where the compressed tiles of an image lie, stopping at the first record that does not fit
 * and keeping the last state accepted before it. The second decodes the tiles that state uses, on
 * up to eight threads, and builds snapshots that share them by pointer. The locations are file
 * offsets, so the descriptor stays open until the decoding threads have joined.
 */
#include "history/journal/JournalReader.h"

#include "history/TileMemory.h"
#include "history/journal/JournalRecord.h"

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where one compressed tile lies, counted from the start of the file, so that an image based on
// another can share its tiles by copying locations.
struct CTileLoc {
    uint64_t nOffset = 0;
    uint32_t nBytes = 0;
};

// Tiles run row by row from the top left; ReadJournal derives a tile's position from its index.
struct CParsedImage {
    int32_t nWidth = 0, nHeight = 0;
    std::vector<CTileLoc> vecTiles;
};

struct CParsed {
    std::map<uint64_t, CParsedImage> images;
    CJournalState state;
    bool bState = false;
};

// Rounds up in both directions: an image one pixel wider than kTileWidth has two columns. The sums
// are 64-bit so that a width near the int32_t limit cannot overflow.
size_t TileCount(int32_t width, int32_t height)
{
    const int64_t columns = (int64_t(width) + CTiledSnapshot::kTileWidth - 1) / CTiledSnapshot::kTileWidth;
    const int64_t rows = (int64_t(height) + CTiledSnapshot::kTileHeight - 1) / CTiledSnapshot::kTileHeight;
    return size_t(columns * rows);
}

// Loops because pread may return fewer bytes than asked. It leaves the descriptor's own position
// alone, so the decoding threads can share one fd. Reaching the end of the file early counts as
// failure.
bool ReadAt(int fd, void* p, size_t size, uint64_t offset)
{
    char* q = static_cast<char*>(p);
    while (size > 0) {
        const ssize_t n = ::pread(fd, q, size, off_t(offset));
        if (n <= 0)
            return false;
        q += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

// Walks the records of the file, keeping the images and the last state whose
// images are all whole.
bool Parse(int fd, CParsed& parsed)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    const uint64_t fileSize = uint64_t(info.st_size);
    char header[sizeof JournalRecord::kFileHeader];
    if (fileSize < sizeof header || !ReadAt(fd, header, sizeof header, 0) ||
        std::memcmp(header, JournalRecord::kFileHeader, sizeof header) != 0)
        return false;
    uint64_t offset = sizeof header;
    std::string payload;
    // With a length of 100 in the frame at offset 8, the payload starts at 16 and the next frame
    // at 116. Each break below ends the walk but keeps the state already found.
    while (offset + JournalRecord::kFrameBytes <= fileSize) {
        uint32_t frame[2];
        if (!ReadAt(fd, frame, sizeof frame, offset))
            break;
        const uint32_t length = frame[0];
        // Checked before the buffer is resized, so a damaged length cannot ask for more than the
        // file holds. Zero is refused because the type is read from the first payload byte.
        if (length == 0 || length > JournalRecord::kMaxPayload ||
            offset + JournalRecord::kFrameBytes + length > fileSize)
            break;
        payload.resize(length);
        if (!ReadAt(fd, payload.data(), length, offset + JournalRecord::kFrameBytes))
            break;
        // Chained as AppendFrame does it: the length first, then the payload.
        if (JournalRecord::Checksum(payload.data(), length, JournalRecord::Checksum(&length, 4)) != frame[1])
            break;
        const uint64_t payloadStart = offset + JournalRecord::kFrameBytes;
        offset = payloadStart + length;
        const uint8_t type = uint8_t(payload[0]);
        if (type == uint8_t(JournalRecord::EType::State)) {
            CJournalState state;
            if (!state.Parse(payload))
                break;
            // The images must come before the state that names them. A state naming an unknown
            // serial ends the walk, and the previous state stands.
            bool bWhole = true;
            for (uint64_t serial : state.Images())
                bWhole = bWhole && parsed.images.count(serial);
            if (!bWhole)
                break;
            parsed.state = std::move(state);
            parsed.bState = true;
            continue;
        }
        if (type != uint8_t(JournalRecord::EType::Image))
            break;
        JournalRecord::CReader r(payload.data() + 1, payload.size() - 1);
        const uint64_t serial = r.U64();
        const uint64_t base = r.U64();
        const int32_t width = r.I32();
        const int32_t height = r.I32();
        const uint32_t count = r.U32();
        // Each table entry takes 8 bytes, so count is held against what is left before the loop
        // relies on it. The product is taken in 64 bits.
        if (!r.Ok() || width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 31) ||
            count > r.Left() / 8)
            break;
        const size_t tiles = TileCount(width, height);
        // A serial may come in several records: later ones fill in or replace tiles of the same
        // image, must repeat its size, and have their base ignored.
        auto found = parsed.images.find(serial);
        if (found == parsed.images.end()) {
            CParsedImage image;
            image.nWidth = width;
            image.nHeight = height;
            if (base) {
                const auto baseImage = parsed.images.find(base);
                // The base's locations are copied index by index, so both images need the same
                // number of tiles. The record then lists only the tiles that differ.
                if (baseImage == parsed.images.end() || baseImage->second.vecTiles.size() != tiles)
                    break;
                image.vecTiles = baseImage->second.vecTiles;
            } else {
                // Without a base every location starts with zero bytes. A tile no blob fills makes
                // the decode fail later, as its unpacked size cannot match.
                image.vecTiles.resize(tiles);
            }
            found = parsed.images.emplace(serial, std::move(image)).first;
        } else if (found->second.nWidth != width || found->second.nHeight != height) {
            break;
        }
        // The blobs follow the table of (index, bytes).
        uint64_t blob = payloadStart + 1 + 8 + 8 + 4 + 4 + 4 + uint64_t(count) * 8;
        bool bOk = true;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t index = r.U32();
            const uint32_t bytes = r.U32();
            // A blob may not reach past its own record; offset already points to the record's end.
            if (index >= tiles || blob + bytes > offset) {
                bOk = false;
                break;
            }
            found->second.vecTiles[index] = CTileLoc{blob, bytes};
            blob += bytes;
        }
        // The blobs must fill the payload exactly. With two entries they start 29 + 16 = 45 bytes
        // into it.
        if (!bOk || blob != offset)
            break;
    }
    return parsed.bState;
}

// Full blocks come from TileMemory, the smaller tiles at the right and bottom edges from the heap.
// A null result is reported by ReadJournal as NoMemory.
std::shared_ptr<uint8_t[]> NewTile(size_t bytes)
{
    if (bytes == TileMemory::kBlockBytes)
        return TileMemory::Allocate();
    std::shared_ptr<uint8_t[]> tile;
    if (uint8_t* p = new (std::nothrow) uint8_t[bytes])
        tile.reset(p);
    return tile;
}

} // namespace

// Runs only the walk over the records, so the compressed tiles are covered by their checksums but
// not unpacked.
bool JournalHasState(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    CParsed parsed;
    const bool bState = Parse(fd, parsed);
    ::close(fd);
    return bState;
}

// Leaves session untouched unless it returns Restored, as everything is built in a local first.
// One tile that fails to decode gives up the whole state.
EJournalRead ReadJournal(const std::string& path, CRecoveredSession& session)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return EJournalRead::Empty;
    CParsed parsed;
    if (!Parse(fd, parsed)) {
        ::close(fd);
        return EJournalRead::Empty;
    }
    // Every tile the state's images use, once, decoded on a few threads.
    struct CWork {
        CTileLoc loc;
        size_t nBytes;
        std::shared_ptr<uint8_t[]> tile;
    };
    std::vector<CWork> work;
    std::unordered_map<uint64_t, size_t> byOffset;
    const std::vector<uint64_t> images = parsed.state.Images();
    for (uint64_t serial : images) {
        const CParsedImage& image = parsed.images[serial];
        for (size_t i = 0; i < image.vecTiles.size(); ++i) {
            const CTileLoc& loc = image.vecTiles[i];
            // Tiles inherited from a base have the same offset, so they get one work item and
            // later one shared buffer.
            if (byOffset.emplace(loc.nOffset, work.size()).second) {
                const int32_t columns =
                    (image.nWidth + CTiledSnapshot::kTileWidth - 1) / CTiledSnapshot::kTileWidth;
                // Index 5 in an image of 4 columns is column 1, row 1. Tiles at the right and
                // bottom edges are cut to the image, at 4 bytes a pixel.
                const int32_t left = int32_t(i % size_t(columns)) * CTiledSnapshot::kTileWidth;
                const int32_t top = int32_t(i / size_t(columns)) * CTiledSnapshot::kTileHeight;
                const size_t bytes = size_t(std::min(CTiledSnapshot::kTileWidth, image.nWidth - left)) *
                                     size_t(std::min(CTiledSnapshot::kTileHeight, image.nHeight - top)) * 4;
                work.push_back(CWork{loc, bytes, nullptr});
            }
        }
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> bFailed{false}, bNoMemory{false};
    // Run by every thread at once. The shared counter gives each index to one thread, and work no
    // longer grows, so the references into it stay valid.
    auto decode = [&] {
        ZSTD_DCtx* pContext = ZSTD_createDCtx();
        std::vector<char> packed;
        for (size_t k; !bFailed && (k = next.fetch_add(1)) < work.size();) {
            CWork& item = work[k];
            item.tile = NewTile(item.nBytes);
            if (!item.tile) {
                bNoMemory = true;
                bFailed = true;
                break;
            }
            packed.resize(item.loc.nBytes);
            if (!ReadAt(fd, packed.data(), packed.size(), item.loc.nOffset) ||
                ZSTD_decompressDCtx(pContext, item.tile.get(), item.nBytes, packed.data(), packed.size()) !=
                    item.nBytes)
                bFailed = true;
        }
        ZSTD_freeDCtx(pContext);
    };
    // hardware_concurrency may return 0, hence the lower bound of 1. The calling thread decodes
    // too, so at most seven are started, and none for 64 tiles or fewer.
    const unsigned nThreads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < nThreads && work.size() > 64; ++t)
        threads.emplace_back(decode);
    decode();
    for (std::thread& thread : threads)
        thread.join();
    ::close(fd);
    // Read only after the joins, when no thread can change the flags any more.
    if (bFailed)
        return bNoMemory ? EJournalRead::NoMemory : EJournalRead::Empty;

    // Copies pointers, not pixels, so snapshots with common tiles share memory. The lookup finds
    // every offset because Images() covered the slots, the applied image and the wall.
    auto assemble = [&](uint64_t serial) -> std::unique_ptr<CTiledSnapshot> {
        const CParsedImage& image = parsed.images[serial];
        std::vector<std::shared_ptr<uint8_t[]>> tiles;
        tiles.reserve(image.vecTiles.size());
        for (const CTileLoc& loc : image.vecTiles)
            tiles.push_back(work[byOffset[loc.nOffset]].tile);
        return CTiledSnapshot::Assemble(image.nWidth, image.nHeight, nullptr, std::move(tiles));
    };
    CRecoveredSession made;
    made.state = parsed.state;
    for (uint64_t serial : parsed.state.vecSlots) {
        auto snapshot = assemble(serial);
        if (!snapshot)
            return EJournalRead::NoMemory;
        made.vecSlots.push_back(std::move(snapshot));
    }
    // Serial 0 names no image, so pApplied stays null and that is no failure.
    if (parsed.state.nApplied) {
        made.pAppliedSnapshot = assemble(parsed.state.nApplied);
        made.pApplied = made.pAppliedSnapshot ? made.pAppliedSnapshot->ToImage() : nullptr;
        if (!made.pApplied)
            return EJournalRead::NoMemory;
    }
    if (parsed.state.nWall) {
        auto snapshot = assemble(parsed.state.nWall);
        made.pWall = snapshot ? snapshot->ToImage() : nullptr;
        if (!made.pWall)
            return EJournalRead::NoMemory;
    }
    session = std::move(made);
    return EJournalRead::Restored;
}
