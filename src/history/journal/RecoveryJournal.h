#pragma once

#include "history/TiledSnapshot.h"
#include "history/journal/JournalState.h"
#include "image/ImageBuffer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The journal of one running editor: after each gesture the window hands over
// what changed (the tiles of new snapshots, held, not copied, and the state);
// a worker thread compresses it (zstd) and appends it to the journal file, so
// that the window never waits for the disk. The file is synced at most once a
// second. What waits to be written is bounded to one image's bytes: beyond
// that, the oldest steps waiting are merged into the next (the state then
// names the merged step only: one undo step fewer comes back).
// When the history has dropped enough that the file holds more than one image
// of what no state needs, it is written anew with only what the last state
// names. A journal that cannot be written turns itself off (Failed).
//
// The folder is the editor's own (see RecoveryFolder.h); this class writes
// only the file "journal" in it.
class CRecoveryJournal {
  public:
    // One image to be written once, by the serial of its snapshot: the tiles
    // that differ from base's (base 0: every tile). A plain image (the wall) is
    // given whole in pWhole, with a serial of the caller's making.
    struct CImage {
        uint64_t nSerial = 0;
        uint64_t nBase = 0;
        int32_t nWidth = 0, nHeight = 0;
        std::vector<std::pair<uint32_t, std::shared_ptr<const uint8_t[]>>> vecTiles;
        std::vector<ptrdiff_t> vecSteps; // the row step of each of vecTiles
        std::shared_ptr<const CImageBuffer> pWhole;
    };

    CRecoveryJournal() = default;
    ~CRecoveryJournal();
    CRecoveryJournal(const CRecoveryJournal&) = delete;
    CRecoveryJournal& operator=(const CRecoveryJournal&) = delete;

    // Creates (empties) folder/journal and starts the worker. False when the
    // file cannot be made.
    bool Start(const std::string& folder);
    // Stops the worker, dropping what waits; bRemove also removes the file.
    void Stop(bool bRemove);

    // The images the state needs that were not handed over before, then the state.
    void Submit(std::vector<CImage> images, const CJournalState& state);
    // Empties the journal (after a save: nothing is left to recover).
    void Clear();
    // Waits until everything handed over is written and synced, at most
    // nMilliseconds; true when it was.
    bool Flush(int nMilliseconds);

    // The journal could not be written and has turned itself off; true once
    // after that happened, for the one notice.
    bool TakeFailure() { return m_bFailureNotice.exchange(false); }
    bool IsFailed() const { return m_bFailed.load(); }
    bool IsRunning() const { return m_worker.joinable(); }
    const std::string& FilePath() const { return m_strPath; }

    // Tests: while held the worker takes no job, so that they queue up.
    void SetHeld(bool bHeld);
    size_t QueuedBytes();
    // Bytes of the file now (for figures and tests).
    uint64_t FileBytes() const { return m_nFileBytes.load(); }
    // How often the file was written anew.
    int Compactions() const { return m_nCompactions.load(); }

  private:
    struct CTileLoc {
        uint64_t nOffset = 0; // of the compressed bytes in the file
        uint32_t nBytes = 0;
    };
    struct CJob {
        enum class EKind { Image, State, Clear } eKind = EKind::State;
        CImage image;
        CJournalState state;
        size_t nBytes = 0;   // uncompressed pixels held
        uint64_t nBatch = 0; // the Submit it came with
    };

    void Run();
    bool WriteImage(CImage& image);
    bool WriteState(const std::string& state, const std::vector<uint64_t>& live);
    bool Append(const std::string& bytes);
    bool Compact(const std::string& state, const std::vector<uint64_t>& live);
    bool WriteHeader();
    void Fail();
    void MergeOldest(); // m_mutex held
    // Takes the merged steps out of state (m_mutex held); bFromCaller: a
    // state as the caller's history has it.
    void LeaveOutMerged(CJournalState& state, bool bFromCaller);
    void Enqueue(CJob job); // m_mutex held

    std::string m_strFolder, m_strPath;
    int m_nFd = -1;
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::deque<CJob> m_queue;
    size_t m_nQueuedBytes = 0;
    uint64_t m_nBatch = 0;
    std::set<uint64_t> m_merged; // steps merged away, still in the caller's history
    bool m_bStop = false;
    bool m_bHeld = false;
    bool m_bBusy = false; // the worker is writing a job it took
    bool m_bUnsynced = false;
    std::chrono::steady_clock::time_point m_tLastSync{};
    std::atomic<bool> m_bFailed{false}, m_bFailureNotice{false};
    std::atomic<uint64_t> m_nFileBytes{0};
    std::atomic<int> m_nCompactions{0};
    // Worker only: where each written image's tiles are in the file.
    std::map<uint64_t, std::vector<CTileLoc>> m_index;
    std::map<uint64_t, std::pair<int32_t, int32_t>> m_sizes;
    void* m_pCompressor = nullptr;
};
