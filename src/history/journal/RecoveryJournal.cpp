/*
 * Keeps a file of compressed image tiles and history states, appended to by one worker thread.
 * Submit and Clear queue jobs under m_mutex, and Run takes them in order, letting go of the mutex
 * while it calls WriteImage, WriteState or WriteHeader. WriteImage notes in m_index where each
 * tile's bytes lie, so that a later image can reuse its base's places and Compact can copy live
 * bytes without unpacking them. The descriptor, the compressor and the index have no lock: Start
 * and Stop touch them only while no worker runs. An image must be queued after its base and before
 * the state that names it.
 */
#include "history/journal/RecoveryJournal.h"

#include "history/journal/JournalRecord.h"

#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kCompressionLevel = 1;
constexpr auto kSyncInterval = std::chrono::seconds(1);
// Tiles per image record: a record stays a few megabytes, so that a large
// image is never held compressed in memory whole.
constexpr size_t kTilesPerRecord = 128;

using Tile = CTiledSnapshot;

int32_t TileColumns(int32_t width)
{
    return (width + Tile::kTileWidth - 1) / Tile::kTileWidth;
}

size_t TileCount(int32_t width, int32_t height)
{
    // Both divisions round up, so a partly filled last column or row counts as tiles. If tiles
    // were 256 x 256, an image of 600 x 300 would have 3 columns and 2 rows, 6 tiles.
    return size_t(TileColumns(width)) * size_t((height + Tile::kTileHeight - 1) / Tile::kTileHeight);
}

// Tile i's width and height in an image of width x height.
std::pair<int32_t, int32_t> TileSize(size_t i, int32_t width, int32_t height)
{
    const int32_t columns = TileColumns(width);
    const int32_t left = int32_t(i % size_t(columns)) * Tile::kTileWidth;
    const int32_t top = int32_t(i / size_t(columns)) * Tile::kTileHeight;
    // Tiles at the right and bottom edge are cut to the image: with tiles 256 wide, the third
    // column of an image 600 wide is min(256, 600 - 512) = 88 pixels.
    return {std::min(Tile::kTileWidth, width - left), std::min(Tile::kTileHeight, height - top)};
}

// Writes from the descriptor's current position; there is no offset to pass. So whoever changes
// m_nFd must leave it positioned at the end of what is valid. The loop is needed because write may
// take only part of the bytes.
bool WriteAllAt(int fd, const char* p, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Syncs the file, then lets its pages go from the cache: the journal is read
// only after a crash, and a journal of a large photo would otherwise crowd the
// editor's own memory (and the user's other files) out of the cache.
bool SyncAndRelease(int fd)
{
    // The sync has to come first, since the advice below does not drop pages that are still dirty.
    if (::fdatasync(fd) != 0)
        return false;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); // a hint: its failure costs only cache
    return true;
}

// pread leaves the file position alone, so Compact can read old tiles without moving the place
// where the journal is appended to. End of file (0 bytes) counts as failure; retrying it would
// loop for ever.
bool ReadAllAt(int fd, char* p, size_t size, uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, off_t(offset));
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

} // namespace

CRecoveryJournal::~CRecoveryJournal()
{
    Stop(false);
}

bool CRecoveryJournal::Start(const std::string& folder)
{
    // A second Start first ends the earlier worker and closes its file, so the fields below can be
    // set without the lock.
    Stop(false);
    m_strFolder = folder;
    m_strPath = folder + "/journal";
    m_nFd = ::open(m_strPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_nFd < 0 || !WriteHeader()) {
        if (m_nFd >= 0)
            ::close(m_nFd);
        m_nFd = -1;
        return false;
    }
    m_pCompressor = ZSTD_createCCtx();
    m_bStop = false;
    m_bFailed = false;
    m_bFailureNotice = false;
    m_index.clear();
    m_sizes.clear();
    m_tLastSync = std::chrono::steady_clock::now();
    // The thread comes last: Run reads the descriptor, the compressor and the flags set above as
    // soon as it starts.
    m_worker = std::thread([this] { Run(); });
    return true;
}

void CRecoveryJournal::Stop(bool bRemove)
{
    // A job already taken is still written to its end, because join waits for it; only the queue
    // is dropped. The flag is set under the mutex so that the worker cannot test it and then fall
    // asleep past the notification.
    if (m_worker.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_bStop = true;
            m_queue.clear();
            m_nQueuedBytes = 0;
        }
        m_wake.notify_all();
        m_worker.join();
    }
    // Closed only after the join, as the worker uses the descriptor without a lock. The path is
    // kept, so a later Stop(true) can still remove the file.
    if (m_nFd >= 0) {
        ::close(m_nFd);
        m_nFd = -1;
    }
    if (bRemove && !m_strPath.empty())
        ::unlink(m_strPath.c_str());
    if (m_pCompressor) {
        ZSTD_freeCCtx(static_cast<ZSTD_CCtx*>(m_pCompressor));
        m_pCompressor = nullptr;
    }
}

bool CRecoveryJournal::WriteHeader()
{
    // ftruncate does not move the file position. Without the seek, the first write after a Clear
    // would land at the old offset and leave a hole of zeros before it.
    if (::ftruncate(m_nFd, 0) != 0 || ::lseek(m_nFd, 0, SEEK_SET) != 0 ||
        !WriteAllAt(m_nFd, JournalRecord::kFileHeader, sizeof JournalRecord::kFileHeader))
        return false;
    m_nFileBytes = sizeof JournalRecord::kFileHeader;
    return true;
}

// Walks the slots from the back, so that erasing one does not shift those still to be looked at,
// and moves nCurrent along. With slots {5, 7, 9}, nCurrent 2 and 7 merged, slot 1 goes and
// nCurrent becomes 1, still on 9. nCurrent does not go below 0. Only a state fresh from the caller
// may shrink m_merged: one already filtered here lacks serials that the caller still names.
void CRecoveryJournal::LeaveOutMerged(CJournalState& state, bool bFromCaller)
{
    if (m_merged.empty())
        return;
    std::set<uint64_t> still;
    for (size_t i = state.vecSlots.size(); i-- > 0;) {
        if (!m_merged.count(state.vecSlots[i]))
            continue;
        still.insert(state.vecSlots[i]);
        state.vecSlots.erase(state.vecSlots.begin() + ptrdiff_t(i));
        if (state.nCurrent >= int32_t(i) && state.nCurrent > 0)
            --state.nCurrent;
    }
    // Those the caller's history no longer holds will not be named again.
    if (bFromCaller)
        m_merged = std::move(still);
}

void CRecoveryJournal::Enqueue(CJob job)
{
    // The caller does not know of merges, so its states keep naming steps whose images were folded
    // away and never reached the file. They are taken out before the state is queued.
    if (job.eKind == CJob::EKind::State)
        LeaveOutMerged(job.state, true);
    m_nQueuedBytes += job.nBytes;
    m_queue.push_back(std::move(job));
    MergeOldest();
}

void CRecoveryJournal::Submit(std::vector<CImage> images, const CJournalState& state)
{
    // The jobs are built and their sizes counted before the lock is taken, which keeps the worker
    // and other callers from waiting on it.
    std::vector<CJob> jobs;
    jobs.reserve(images.size() + 1);
    for (CImage& image : images) {
        CJob& job = jobs.emplace_back();
        job.eKind = CJob::EKind::Image;
        // Negative sizes count as 0 here; cast to size_t they would become huge and upset the
        // queue's total.
        job.nBytes = size_t(std::max(image.nWidth, 0)) * size_t(std::max(image.nHeight, 0)) * 4;
        if (!image.pWhole) {
            size_t tiles = 0;
            for (const auto& tile : image.vecTiles) {
                const auto [w, h] = TileSize(tile.first, image.nWidth, image.nHeight);
                tiles += size_t(w) * size_t(h) * 4;
            }
            job.nBytes = tiles;
        }
        job.image = std::move(image);
    }
    CJob& last = jobs.emplace_back();
    last.eKind = CJob::EKind::State;
    last.state = state;
    // One lock and one wake for the whole gesture: the worker starts once
    // everything of it waits.
    {
        std::lock_guard lock(m_mutex);
        if (m_bFailed || m_bStop || !m_worker.joinable())
            return;
        const uint64_t nBatch = ++m_nBatch;
        for (CJob& job : jobs) {
            job.nBatch = nBatch;
            Enqueue(std::move(job));
        }
    }
    m_wake.notify_one();
}

void CRecoveryJournal::Clear()
{
    // A job the worker has already taken is not recalled: it is written first, and the Clear job
    // after it then empties the file and the index.
    CJob job;
    job.eKind = CJob::EKind::Clear;
    std::lock_guard lock(m_mutex);
    if (m_bFailed || !m_worker.joinable())
        return;
    // Nothing that waits is needed any more.
    m_queue.clear();
    m_nQueuedBytes = 0;
    m_queue.push_back(std::move(job));
    m_wake.notify_one();
}

// Folds waiting images into the later ones built on them until the queue fits the bound. Say image
// 4 (base 3, tiles 0 and 1) waits and image 5 (base 4, tiles 1 and 2) follows. Image 5 keeps its
// own 1 and 2, takes tile 0 from 4 and gets base 3; image 4 leaves the queue and the last state no
// longer names it.
void CRecoveryJournal::MergeOldest()
{
    // The bound: one image of the largest size waiting.
    size_t nBound = 0;
    for (const CJob& job : m_queue)
        if (job.eKind == CJob::EKind::Image)
            nBound = std::max(nBound, size_t(job.image.nWidth) * size_t(job.image.nHeight) * 4);
    // The last state; the images of gestures before its own may merge, its
    // own are written as given.
    auto findLast = [this] {
        for (size_t i = m_queue.size(); i-- > 0;)
            if (m_queue[i].eKind == CJob::EKind::State)
                return i;
        return m_queue.size();
    };
    size_t nLastState = findLast();
    // With a largest waiting image of 4000 x 3000 the bound is 48,000,000 bytes. The queue may
    // stay above it: the loop also ends when no image qualifies for folding.
    while (m_nQueuedBytes > nBound && nLastState < m_queue.size()) {
        const uint64_t nLastBatch = m_queue[nLastState].nBatch;
        CJournalState& last = m_queue[nLastState].state;
        // The oldest image waiting that a later one is built on (never the applied image or the wall).
        size_t nOldest = m_queue.size();
        for (size_t i = 0; i < nLastState && nOldest == m_queue.size(); ++i) {
            const CJob& job = m_queue[i];
            if (job.eKind != CJob::EKind::Image || job.nBatch == nLastBatch || job.image.pWhole ||
                job.image.nSerial == last.nApplied)
                continue;
            // Without a later image based on it there is nowhere to put its tiles, and folding it
            // would lose them. The search runs past the last state, since images of a newer
            // gesture may already be queued behind it.
            for (size_t j = i + 1; j < m_queue.size(); ++j)
                if (m_queue[j].eKind == CJob::EKind::Image && m_queue[j].image.nBase == job.image.nSerial) {
                    nOldest = i;
                    break;
                }
        }
        if (nOldest == m_queue.size())
            break;
        const CImage folded = std::move(m_queue[nOldest].image);
        // Into every later image built on it: their own tiles over its, on its base.
        for (size_t j = nOldest + 1; j < m_queue.size(); ++j) {
            CImage& later = m_queue[j].image;
            if (m_queue[j].eKind != CJob::EKind::Image || later.nBase != folded.nSerial)
                continue;
            std::set<uint32_t> own;
            for (const auto& tile : later.vecTiles)
                own.insert(tile.first);
            for (size_t k = 0; k < folded.vecTiles.size(); ++k)
                if (!own.count(folded.vecTiles[k].first)) {
                    // A tile the later image has itself is newer and wins. vecTiles and vecSteps
                    // run in parallel, so both must grow together.
                    later.vecTiles.push_back(folded.vecTiles[k]);
                    later.vecSteps.push_back(folded.vecSteps[k]);
                }
            later.nBase = folded.nBase;
        }
        // The states waiting before the last go; the last no longer names the step.
        m_merged.insert(folded.nSerial);
        // This uses the reference into m_queue, so it must be done before the queue is replaced
        // below; the index of the last state is then looked up anew.
        LeaveOutMerged(last, false);
        std::deque<CJob> kept;
        for (size_t i = 0; i < m_queue.size(); ++i)
            if (i != nOldest && (i >= nLastState || m_queue[i].eKind != CJob::EKind::State))
                kept.push_back(std::move(m_queue[i]));
        m_queue = std::move(kept);
        m_nQueuedBytes = 0;
        for (size_t i = 0; i < m_queue.size(); ++i) {
            CJob& job = m_queue[i];
            if (job.eKind == CJob::EKind::Image && !job.image.pWhole) {
                // Counted again from the tiles, as the images that took over folded ones now hold
                // more than when they were queued.
                job.nBytes = 0;
                for (const auto& tile : job.image.vecTiles) {
                    const auto [w, h] = TileSize(tile.first, job.image.nWidth, job.image.nHeight);
                    job.nBytes += size_t(w) * size_t(h) * 4;
                }
            }
            m_nQueuedBytes += job.nBytes;
        }
        nLastState = findLast();
    }
}

bool CRecoveryJournal::Flush(int nMilliseconds)
{
    std::unique_lock lock(m_mutex);
    if (!m_worker.joinable() || m_bFailed)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    // Asking for the sync now: the worker syncs as soon as the queue is empty.
    m_tLastSync = std::chrono::steady_clock::time_point{};
    m_wake.notify_one();
    return m_done.wait_until(lock, deadline, [this] {
        return m_bFailed || (m_queue.empty() && !m_bBusy && !m_bUnsynced);
    }) && !m_bFailed;
}

void CRecoveryJournal::SetHeld(bool bHeld)
{
    {
        std::lock_guard lock(m_mutex);
        // While held the worker does not sync either, so a Flush with anything outstanding runs
        // into its deadline. Stop still works, as the loop tests m_bStop after each wake.
        m_bHeld = bHeld;
    }
    m_wake.notify_all();
}

size_t CRecoveryJournal::QueuedBytes()
{
    std::lock_guard lock(m_mutex);
    return m_nQueuedBytes;
}

// Both callers hold m_mutex, so a waiting Flush sees the failure when notified. The flags are
// atomic because the window reads them without the lock. m_bFailed lasts until the next Start; the
// notice is used up by TakeFailure.
void CRecoveryJournal::Fail()
{
    m_bFailed = true;
    m_bFailureNotice = true;
}

void CRecoveryJournal::Run()
{
    // The lock is held except around disk work. Each wait is followed by a fresh pass of the loop,
    // so a spurious or early wake does no harm.
    std::unique_lock lock(m_mutex);
    while (!m_bStop) {
        if (m_bHeld) {
            m_wake.wait(lock);
            continue;
        }
        if (m_queue.empty()) {
            if (m_bUnsynced) {
                const auto due = m_tLastSync + kSyncInterval;
                if (std::chrono::steady_clock::now() >= due) {
                    // Submit can go on queueing during the sync. Only this thread writes to the
                    // file, so nothing unsynced can slip in before m_bUnsynced is reset below.
                    lock.unlock();
                    const bool bOk = SyncAndRelease(m_nFd);
                    lock.lock();
                    m_tLastSync = std::chrono::steady_clock::now();
                    m_bUnsynced = false;
                    if (!bOk) {
                        Fail();
                        m_queue.clear();
                    }
                    m_done.notify_all();
                    continue;
                }
                m_wake.wait_until(lock, due);
            } else {
                m_done.notify_all();
                m_wake.wait(lock);
            }
            continue;
        }
        CJob job = std::move(m_queue.front());
        m_queue.pop_front();
        m_nQueuedBytes -= std::min(m_nQueuedBytes, job.nBytes);
        // The queue may now be empty although its last job is not yet written; Flush tests this
        // flag so as not to report success too early.
        m_bBusy = true;
        lock.unlock();
        bool bOk = true;
        if (job.eKind == CJob::EKind::Image)
            bOk = WriteImage(job.image);
        else if (job.eKind == CJob::EKind::State)
            bOk = WriteState(job.state.Serialize(), job.state.Images());
        else {
            m_index.clear();
            m_sizes.clear();
            bOk = WriteHeader() && SyncAndRelease(m_nFd);
        }
        job = CJob{}; // the tiles go back to whoever else holds them
        lock.lock();
        m_bBusy = false;
        if (!bOk) {
            Fail();
            m_queue.clear();
            m_nQueuedBytes = 0;
            m_done.notify_all();
            // Turned off: waits only to be stopped.
            m_wake.wait(lock, [this] { return m_bStop; });
            break;
        }
        m_bUnsynced = true;
    }
}

// m_nFileBytes grows only after the whole write. WriteImage takes it as the file offset of its
// next record, so all appending has to go through here.
bool CRecoveryJournal::Append(const std::string& bytes)
{
    if (!WriteAllAt(m_nFd, bytes.data(), bytes.size()))
        return false;
    m_nFileBytes += bytes.size();
    return true;
}

// Starts from a copy of the base's tile places and overwrites those of the tiles it writes, so the
// finished table covers the whole image and no longer depends on the base's entry. Returning false
// turns the journal off; an image that merely cannot be used is skipped with true.
bool CRecoveryJournal::WriteImage(CImage& image)
{
    if (image.nWidth <= 0 || image.nHeight <= 0)
        return true;
    const size_t count = TileCount(image.nWidth, image.nHeight);
    std::vector<CTileLoc> locations;
    if (image.nBase) {
        const auto base = m_index.find(image.nBase);
        if (base == m_index.end() || base->second.size() != count)
            image.nBase = 0; // nothing to build on: every tile is written below
        else
            locations = base->second;
    }
    // The tiles to write, with their pixels and row steps.
    struct CSource {
        uint32_t nIndex;
        const uint8_t* pTop;
        ptrdiff_t nStep;
    };
    std::vector<CSource> sources;
    if (image.pWhole) {
        image.nBase = 0;
        const int32_t columns = TileColumns(image.nWidth);
        for (size_t i = 0; i < count; ++i) {
            const int32_t left = int32_t(i % size_t(columns)) * Tile::kTileWidth;
            const int32_t top = int32_t(i / size_t(columns)) * Tile::kTileHeight;
            // The step is negative: the next row down lies one row size lower in memory.
            sources.push_back({uint32_t(i), image.pWhole->GetRow(top) + size_t(left) * 4,
                               -ptrdiff_t(image.pWhole->GetRowBytes())});
        }
    } else {
        std::vector<uint8_t> given(count, 0);
        for (size_t k = 0; k < image.vecTiles.size(); ++k) {
            const uint32_t i = image.vecTiles[k].first;
            // An index outside the image is ignored, and of a tile given twice the first one
            // counts. This also keeps the count compared below honest.
            if (i >= count || given[i])
                continue;
            given[i] = 1;
            sources.push_back({i, image.vecTiles[k].second.get(), image.vecSteps[k]});
        }
        if (!image.nBase && sources.size() != count)
            return true; // cannot stand alone: never named by a state the reader could use
    }
    if (locations.empty())
        locations.resize(count);
    auto* pContext = static_cast<ZSTD_CCtx*>(m_pCompressor);
    std::vector<uint8_t> plain(size_t(Tile::kTileWidth) * Tile::kTileHeight * 4);
    // Room for the worst case of a full tile, so compression cannot fail for lack of space; edge
    // tiles need less.
    std::vector<char> packed(ZSTD_compressBound(plain.size()));
    // 300 tiles make records of 128, 128 and 44, each with the same serial and base. The test for
    // 0 lets an image that changes no tile still get one record, which ties its serial to its
    // base.
    for (size_t first = 0; first < sources.size() || first == 0; first += kTilesPerRecord) {
        const size_t end = std::min(sources.size(), first + kTilesPerRecord);
        JournalRecord::CWriter head;
        head.U8(static_cast<uint8_t>(JournalRecord::EType::Image));
        head.U64(image.nSerial);
        head.U64(image.nBase);
        head.I32(image.nWidth);
        head.I32(image.nHeight);
        head.U32(uint32_t(end - first));
        std::string blobs;
        std::vector<uint32_t> lengths;
        for (size_t k = first; k < end; ++k) {
            const CSource& source = sources[k];
            const auto [w, h] = TileSize(source.nIndex, image.nWidth, image.nHeight);
            const size_t rowBytes = size_t(w) * 4;
            // Packs the rows tightly from the top down, whatever the source's row step; an edge
            // tile takes only its own width and height.
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(plain.data() + size_t(y) * rowBytes, source.pTop + y * source.nStep, rowBytes);
            const size_t n = ZSTD_compressCCtx(pContext, packed.data(), packed.size(), plain.data(),
                                               rowBytes * size_t(h), kCompressionLevel);
            if (ZSTD_isError(n))
                return false;
            lengths.push_back(uint32_t(n));
            blobs.append(packed.data(), n);
        }
        for (size_t k = first; k < end; ++k) {
            head.U32(sources[k].nIndex);
            head.U32(lengths[k - first]);
        }
        std::string record;
        const size_t payload = head.Bytes().size() + blobs.size();
        record.reserve(payload + JournalRecord::kFrameBytes);
        // The frame's checksum runs over the head and the blobs as one payload.
        const uint32_t length = uint32_t(payload);
        // The calls run from the inside out: the length first, then the head, then the blobs.
        const uint32_t crc =
            JournalRecord::Checksum(blobs.data(), blobs.size(),
                                    JournalRecord::Checksum(head.Bytes().data(), head.Bytes().size(),
                                                            JournalRecord::Checksum(&length, 4)));
        record.append(reinterpret_cast<const char*>(&length), 4);
        record.append(reinterpret_cast<const char*>(&crc), 4);
        record += head.Bytes();
        // Must be taken before Append, which moves m_nFileBytes on. With the file at 1000 bytes
        // and 53 bytes of frame and head, blobs of 200 and 300 bytes get offsets 1053 and 1253.
        const uint64_t blobStart = m_nFileBytes + record.size();
        record += blobs;
        uint64_t offset = blobStart;
        for (size_t k = first; k < end; ++k) {
            locations[sources[k].nIndex] = CTileLoc{offset, lengths[k - first]};
            offset += lengths[k - first];
        }
        if (!Append(record))
            return false;
        if (end == sources.size())
            break;
    }
    // Entered only once all records are in the file, so the index does not point at bytes that
    // were not written.
    m_index[image.nSerial] = std::move(locations);
    m_sizes[image.nSerial] = {image.nWidth, image.nHeight};
    return true;
}

bool CRecoveryJournal::WriteState(const std::string& state, const std::vector<uint64_t>& live)
{
    std::string record;
    JournalRecord::AppendFrame(record, state.data(), state.size());
    record += state;
    if (!Append(record))
        return false;
    // What no state needs any more is forgotten; once the file holds more of
    // it than an eighth of the largest image's compressed bytes, the file is
    // written anew: it stays within what the state needs (the history and
    // the applied image) and a little more.
    const std::set<uint64_t> keep(live.begin(), live.end());
    // Dropping a base does not harm the images built on it: each has its own full table, and the
    // bytes stay in the file until Compact.
    for (auto it = m_index.begin(); it != m_index.end();)
        if (keep.count(it->first))
            ++it;
        else {
            m_sizes.erase(it->first);
            it = m_index.erase(it);
        }
    std::set<uint64_t> offsets;
    uint64_t liveBytes = 0, largest = 0;
    for (const auto& [serial, locations] : m_index) {
        uint64_t whole = 0;
        for (const CTileLoc& loc : locations) {
            whole += loc.nBytes;
            // Images that share a tile have the same offset for it, so its bytes count as live
            // only once, while the size of a whole image above includes them.
            if (offsets.insert(loc.nOffset).second)
                liveBytes += loc.nBytes;
        }
        largest = std::max(largest, whole);
    }
    // Allows for record heads, frames and older states, which liveBytes leaves out, and keeps a
    // small file from being rewritten after each gesture. With 40 MB live and a largest image of
    // 16 MB, the file is rewritten beyond 42 MB plus this.
    const uint64_t overhead = 64 * 1024 + record.size();
    if (m_nFileBytes > liveBytes + largest / 8 + overhead)
        return Compact(state, live);
    return true;
}

// Copies the compressed tiles of the live images into a second file, adds the state and renames it
// over the journal. Until the rename the old file stays whole, so a crash in between loses nothing
// that it held.
bool CRecoveryJournal::Compact(const std::string& state, const std::vector<uint64_t>& live)
{
    const std::string newPath = m_strFolder + "/journal.new";
    const int fd = ::open(newPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    auto fail = [&] {
        ::close(fd);
        ::unlink(newPath.c_str());
        return false;
    };
    std::string out(JournalRecord::kFileHeader, sizeof JournalRecord::kFileHeader);
    uint64_t written = 0;
    // Gathers output until 8 MB wait. As out is emptied on each write, the next byte's place in
    // the new file is always written + out.size().
    auto flushOut = [&](bool bAll) {
        if (!bAll && out.size() < (8u << 20))
            return true;
        if (!WriteAllAt(fd, out.data(), out.size()))
            return false;
        written += out.size();
        out.clear();
        return true;
    };
    std::map<uint64_t, std::vector<CTileLoc>> index;
    const std::vector<CTileLoc>* pPrevious = nullptr;
    uint64_t nPrevious = 0;
    std::pair<int32_t, int32_t> previousSize{};
    std::vector<char> blob;
    for (uint64_t serial : live) {
        const auto found = m_index.find(serial);
        if (found == m_index.end())
            continue;
        const std::vector<CTileLoc>& locations = found->second;
        const auto size = m_sizes[serial];
        // Built on the image written just before where they are of one size and share tiles.
        const bool bOnPrevious = pPrevious && previousSize == size && pPrevious->size() == locations.size();
        std::vector<uint32_t> tiles;
        // Equal offsets in the old file mean that both images use the same stored tile, so only
        // the others need to be written.
        for (size_t i = 0; i < locations.size(); ++i)
            if (!bOnPrevious || (*pPrevious)[i].nOffset != locations[i].nOffset)
                tiles.push_back(uint32_t(i));
        // Shared tiles must point to their places in the new file, so the table starts from the
        // previous image's new one, not from its old one.
        std::vector<CTileLoc> moved =
            bOnPrevious ? index[nPrevious] : std::vector<CTileLoc>(locations.size());
        for (size_t first = 0; first < tiles.size() || first == 0; first += kTilesPerRecord) {
            const size_t end = std::min(tiles.size(), first + kTilesPerRecord);
            JournalRecord::CWriter head;
            head.U8(static_cast<uint8_t>(JournalRecord::EType::Image));
            head.U64(serial);
            head.U64(bOnPrevious ? nPrevious : 0);
            head.I32(size.first);
            head.I32(size.second);
            head.U32(uint32_t(end - first));
            std::string blobs;
            for (size_t k = first; k < end; ++k) {
                const CTileLoc& loc = locations[tiles[k]];
                head.U32(tiles[k]);
                head.U32(loc.nBytes);
                blob.resize(loc.nBytes);
                if (!ReadAllAt(m_nFd, blob.data(), loc.nBytes, loc.nOffset))
                    return fail();
                blobs.append(blob.data(), loc.nBytes);
            }
            const uint32_t length = uint32_t(head.Bytes().size() + blobs.size());
            const uint32_t crc =
                JournalRecord::Checksum(blobs.data(), blobs.size(),
                                        JournalRecord::Checksum(head.Bytes().data(), head.Bytes().size(),
                                                                JournalRecord::Checksum(&length, 4)));
            out.append(reinterpret_cast<const char*>(&length), 4);
            out.append(reinterpret_cast<const char*>(&crc), 4);
            out += head.Bytes();
            // Taken after the head and before the blobs are added, so that it is the place of the
            // first blob.
            uint64_t offset = written + out.size();
            for (size_t k = first; k < end; ++k) {
                moved[tiles[k]] = CTileLoc{offset, locations[tiles[k]].nBytes};
                offset += locations[tiles[k]].nBytes;
            }
            out += blobs;
            if (!flushOut(false))
                return fail();
            if (end == tiles.size())
                break;
        }
        index[serial] = std::move(moved);
        // Points into m_index, which therefore must not change until the loop is over.
        pPrevious = &locations;
        nPrevious = serial;
        previousSize = size;
    }
    JournalRecord::AppendFrame(out, state.data(), state.size());
    out += state;
    // Synced before the rename, so that the journal's name cannot come to stand for a file whose
    // contents have not reached the disk.
    if (!flushOut(true) || !SyncAndRelease(fd))
        return fail();
    if (::rename(newPath.c_str(), m_strPath.c_str()) != 0)
        return fail();
    ::close(m_nFd);
    m_nFd = fd;
    if (::lseek(m_nFd, 0, SEEK_END) < 0)
        return false;
    // The rename is an entry in the folder, which needs its own sync to outlast a power cut. A
    // failure here is not treated as a failure of the journal.
    if (const int folder = ::open(m_strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    // The old offsets were needed until every tile was copied. m_sizes stays as it is, since
    // WriteState has already cut it down to the live images.
    m_index = std::move(index);
    m_nFileBytes = written;
    ++m_nCompactions;
    return true;
}
